// The RTU link against a slave played by the test on a pseudo-terminal:
// frames that fail (bad CRC, exception, silence) fail the request, and the
// link closes unless the slave answered; a reopened link carries on.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "host/rtu_link.h"
#include "sim/pty_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers one request on the master side with `reply` (nothing for empty).
std::thread AnswerOnce(int master, Bytes reply) {
  return std::thread([master, reply] {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    std::uint8_t request[256];
    if (read(master, request, sizeof request) <= 0 || reply.empty()) return;
    (void)!write(master, reply.data(), reply.size());
  });
}

struct ReplyCase {
  const char* name;
  Bytes reply;  ///< to "read 1 register from 0", slave 1
  bool ok;
  const char* error;
  bool stays_open;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// An RTU link, slave 1, open on a new pseudo-terminal whose master side the test plays.
template <class Base>
class RtuOnPty : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenPty(pty, error)) << error;
    link = std::make_unique<RtuLink>(RtuSettings{pty.path, 9600, 'N', 8, 1, 1, 300});
    ASSERT_TRUE(link->Open(error)) << error;
  }
  void TearDown() override {
    link.reset();
    ClosePty(pty);
  }
  PtyPort pty;
  std::unique_ptr<RtuLink> link;
  std::string error;
};

using RtuReplies = RtuOnPty<testing::TestWithParam<ReplyCase>>;
using RtuWrites = RtuOnPty<testing::Test>;

TEST_P(RtuReplies, DecideTheRequestAndTheLink) {
  const ReplyCase& c = GetParam();
  RtuLink& link = *this->link;
  ModbusRequest read;
  read.start = 0;
  read.count = 1;
  std::uint16_t words[125] = {};
  std::thread slave = AnswerOnce(pty.master, c.reply);
  const bool ok = link.Execute(read, words, 125, error);
  slave.join();
  EXPECT_EQ(ok, c.ok) << error;
  if (ok) {
    EXPECT_EQ(words[0], 5);
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_EQ(link.IsOpen(), c.stays_open);

  // Reopened (or still open), the link carries the next request.
  ASSERT_TRUE(link.Open(error)) << error;
  slave = AnswerOnce(pty.master, {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47});
  EXPECT_TRUE(link.Execute(read, words, 125, error)) << error;
  slave.join();
  EXPECT_EQ(words[0], 5);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RtuReplies,
    testing::Values(
        ReplyCase{"good", {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}, true, "", true},
        ReplyCase{"bad_crc", {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x48}, false, "CRC", false},
        ReplyCase{"exception", {0x01, 0x83, 0x02, 0xC0, 0xF1}, false, "Illegal data address", true},
        ReplyCase{"silence", {}, false, "timed out", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtuWrites, TheEchoIsTheSlavesReplyNotTheRequest) {
  RtuLink& link = *this->link;
  ModbusRequest write;
  write.kind = ModbusRequest::Kind::kWriteSingleRegister;
  write.start = 10;
  write.count = 1;
  write.values = {99};
  std::uint16_t words[125] = {};
  // The slave says it wrote 77 to register 10.
  std::thread slave = AnswerOnce(pty.master, {0x01, 0x06, 0x00, 0x0A, 0x00, 0x4D, 0x69, 0xFD});
  EXPECT_TRUE(link.Execute(write, words, 125, error)) << error;
  slave.join();
  EXPECT_EQ(words[0], 77);

  // An echo naming another register is no reply to this write.
  write.start = 11;
  slave = AnswerOnce(pty.master, {0x01, 0x06, 0x00, 0x0A, 0x00, 0x4D, 0x69, 0xFD});
  EXPECT_FALSE(link.Execute(write, words, 125, error));
  slave.join();
  EXPECT_NE(error.find("write register 11 = 99: "), std::string::npos) << error;
  EXPECT_FALSE(link.IsOpen());
}

}  // namespace
