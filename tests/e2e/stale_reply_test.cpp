// A slave that answers one request twice: the second copy arrives while the
// link stays open and must not pass for the reply to the next request, over
// RTU (no transaction id to tell them apart) as over TCP.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "host/rtu_link.h"
#include "host/tcp_link.h"
#include "sim/pty_port.h"
#include "tests/e2e/e2e_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads one request from `fd`; empty when none came.
Bytes ReadRequest(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 2000) <= 0) return {};
  std::uint8_t request[300];
  const ssize_t n = read(fd, request, sizeof request);
  return n > 0 ? Bytes(request, request + n) : Bytes{};
}

// The test's side of a link: answers a read of one register with `value`, `copies` times at once.
class ScriptedSlave {
 public:
  virtual ~ScriptedSlave() = default;
  virtual std::unique_ptr<ModbusLink> MakeLink() = 0;
  virtual void Answer(std::uint16_t value, int copies) = 0;
};

class RtuSlave : public ScriptedSlave {
 public:
  RtuSlave() {
    std::string error;
    EXPECT_TRUE(OpenPty(pty_, error)) << error;
  }
  ~RtuSlave() override { ClosePty(pty_); }
  std::unique_ptr<ModbusLink> MakeLink() override {
    return std::make_unique<RtuLink>(RtuSettings{pty_.path, 9600, 'N', 8, 1, 1, 300});
  }
  void Answer(std::uint16_t value, int copies) override {
    if (ReadRequest(pty_.master).empty()) return;
    // Slave 1, read of one register: values 5 and 6 with their CRCs.
    const Bytes reply = value == 5 ? Bytes{0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}
                                   : Bytes{0x01, 0x03, 0x02, 0x00, 0x06, 0x38, 0x46};
    Bytes frames;
    for (int i = 0; i < copies; ++i) frames.insert(frames.end(), reply.begin(), reply.end());
    (void)!write(pty_.master, frames.data(), frames.size());
  }

 private:
  PtyPort pty_;
};

class TcpSlave : public ScriptedSlave {
 public:
  TcpSlave() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~TcpSlave() override {
    if (client_ != -1) close(client_);
    close(listener_);
  }
  std::unique_ptr<ModbusLink> MakeLink() override {
    return std::make_unique<TcpLink>(TcpSettings{"127.0.0.1", port_, 1, 300});
  }
  void Answer(std::uint16_t value, int copies) override {
    if (client_ == -1) client_ = accept(listener_, nullptr, nullptr);
    const Bytes request = ReadRequest(client_);
    if (request.size() < 7) return;
    // The request's own transaction id and unit.
    const Bytes reply = {request[0],
                         request[1],
                         0,
                         0,
                         0,
                         5,
                         request[6],
                         0x03,
                         0x02,
                         static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value & 0xFF)};
    Bytes frames;
    for (int i = 0; i < copies; ++i) frames.insert(frames.end(), reply.begin(), reply.end());
    (void)!send(client_, frames.data(), frames.size(), MSG_NOSIGNAL);
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

class StaleReply : public testing::TestWithParam<Transport> {};

TEST_P(StaleReply, IsNotTakenForTheNextRequestsReply) {
  std::unique_ptr<ScriptedSlave> slave;
  if (GetParam() == Transport::kPty) {
    slave = std::make_unique<RtuSlave>();
  } else {
    slave = std::make_unique<TcpSlave>();
  }
  std::unique_ptr<ModbusLink> link = slave->MakeLink();
  std::string error;
  ASSERT_TRUE(link->Open(error)) << error;
  ModbusRequest read;
  read.count = 1;
  std::uint16_t words[125] = {};

  std::thread answer([&] { slave->Answer(5, /*copies=*/2); });
  EXPECT_TRUE(link->Execute(read, words, 125, error)) << error;
  answer.join();  // the second copy is on its way now
  EXPECT_EQ(words[0], 5);
  ASSERT_TRUE(link->IsOpen());

  read.start = 1;
  answer = std::thread([&] { slave->Answer(6, 1); });
  EXPECT_TRUE(link->Execute(read, words, 125, error)) << error;
  answer.join();
  EXPECT_EQ(words[0], 6) << "the late copy passed for this reply";
  EXPECT_TRUE(link->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Links, StaleReply, testing::Values(Transport::kPty, Transport::kTcp),
                         [](const auto& info) { return TransportName(info.param); });

}  // namespace
