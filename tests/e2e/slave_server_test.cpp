// The simulator survives malformed and truncated requests: it answers with
// the Modbus exception or drops the frame, and the next round is served.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/e2e/e2e_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends `frame` and returns what comes back within `wait_ms` (nothing for a dropped frame).
Bytes Exchange(int fd, const Bytes& frame, int wait_ms) {
  EXPECT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  Bytes reply;
  pollfd p{fd, POLLIN, 0};
  // The first wait lasts up to the caller's wait_ms. A dropped frame therefore costs the full
  // time, and silence for that long is the proof that nothing was answered.
  while (poll(&p, 1, wait_ms) > 0) {
    std::uint8_t chunk[300];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // Zero means the peer closed and a negative value is an error; either way the bytes gathered
    // so far are returned.
    if (n <= 0) break;
    reply.insert(reply.end(), chunk, chunk + n);
    // Once bytes have arrived, 50 ms of silence ends the reply, so an answer in several pieces is
    // joined without waiting 2000 ms again.
    wait_ms = 50;
  }
  return reply;
}

// The caller owns the descriptor and closes it. A refused connection is recorded as a failure, but
// the descriptor is still returned.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

TEST(SimulatorTcp, AnswersBadRequestsWithExceptionsAndKeepsServing) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  const int fd = ConnectLoopback(rig.link["port"].asInt());
  // Each request is well framed, so only its content is at fault. For example, 0x05E0 is 1504, and
  // 16 registers from there would end at 1519, past 1513.
  const struct {
    const char* what;
    Bytes pdu;
    std::uint8_t exception;
  } cases[] = {
      {"unknown function", {0x2B, 0x0E, 0x01, 0x00}, 0x01},
      {"read past register 1513", {0x03, 0x05, 0xE0, 0x00, 0x10}, 0x02},
      {"read of 126 registers", {0x03, 0x00, 0x00, 0x00, 0x7E}, 0x03},
      {"read of no register", {0x03, 0x00, 0x00, 0x00, 0x00}, 0x03},
      {"write of 124 registers", {0x10, 0x00, 0x00, 0x00, 0x7C, 0x00}, 0x03},
  };
  std::uint16_t transaction = 1;
  for (const auto& c : cases) {
    // The length byte counts the unit byte plus the PDU: a five-byte read request gives 6.
    Bytes frame = {static_cast<std::uint8_t>(transaction >> 8),
                   static_cast<std::uint8_t>(transaction & 0xFF),
                   0,
                   0,
                   0,
                   static_cast<std::uint8_t>(c.pdu.size() + 1),
                   1};
    frame.insert(frame.end(), c.pdu.begin(), c.pdu.end());
    const Bytes reply = Exchange(fd, frame, 2000);
    // Seven header bytes, the function code with its high bit set (0x03 comes back as 0x83) and
    // the exception code make nine.
    ASSERT_EQ(reply.size(), 9u) << c.what;
    EXPECT_EQ(reply[7], c.pdu[0] | 0x80) << c.what;
    EXPECT_EQ(reply[8], c.exception) << c.what;
    ++transaction;
  }
  // A frame cut short gets no reply.
  EXPECT_TRUE(Exchange(fd, {0, 9, 0, 0, 0, 6, 1, 0x03}, 1000).empty());
  close(fd);
  const auto run = rig.RunRunner({"--rounds", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(rig.sim.running());
}

TEST(SimulatorPty, DropsGarbageAndKeepsServing) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kPty, {}));
  const int fd = open(rig.link["device"].asCString(), O_RDWR | O_NOCTTY);
  ASSERT_NE(fd, -1);
  const Bytes garbage[] = {
      {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},  // bad CRC
      {0x01, 0x03, 0x00},                                // cut short
      {0xFF, 0xFE, 0xFD, 0xFC, 0xFB},                    // noise
      {0x07, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x6C},  // another slave's request
  };
  // The pause after each frame also keeps it apart from the next one, since silence is what ends
  // an RTU frame.
  for (const Bytes& frame : garbage) EXPECT_TRUE(Exchange(fd, frame, 700).empty());
  // Closed before the runner opens the same device, as two readers would compete for the replies.
  close(fd);
  const auto run = rig.RunRunner({"--rounds", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(rig.sim.running());
}

}  // namespace
