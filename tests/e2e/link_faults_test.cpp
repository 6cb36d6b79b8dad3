// Faults on the link: the simulator replying late, dropping a request,
// answering with an exception or a false header, and vanishing mid-round.
// Each ends the round with a clear message from the runner, and a later round
// completes cleanly once the simulator answers again, with the cache file
// never torn.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/zarvox_data.h"
#include "tests/e2e/e2e_rig.h"

using zarvox_plugin::kRecordSize;

namespace {

// Each row is one simulator fault with the text the runner must print for it. The test body is
// shared, so a new fault needs only a new row.
struct FaultCase {
  const char* name;
  Transport transport;
  // The expected texts show a round reading 125 registers from 0, then blocks from 244, 369, 494,
  // 619 and so on, ending with 20 from 1494. That is 12 requests counted from 1, so --fault-from 3
  // hits the read from 369, --fault-from 5 the read from 619, and --fault-count 12 spans the whole
  // first round.
  std::vector<std::string> sim_args;
  const char* first_failure;  ///< in the message of round 1
  const char* also;           ///< in some later failure message ("" for none)
};

// gtest finds this by argument-dependent lookup and prints the name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class LinkFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LinkFault, RoundFailsWithAMessageAndALaterRoundCompletes) {
  const FaultCase& c = GetParam();
  E2eRig rig;
  // The 300 ms timeout must stay below the 500 ms of the delay cases, or their late replies would
  // arrive in time.
  ASSERT_TRUE(rig.StartSim(c.transport, c.sim_args, /*timeout_ms=*/300));
  // Six rounds at 400 ms spread over about 2 s, which outlasts the 900 ms of the vanish cases, so
  // the last round can be required to complete.
  const int rounds = 6;
  const auto run = rig.RunRunner({"--rounds", std::to_string(rounds), "--interval-ms", "400",
                                  "--cache", "cache.bin", "--document", "doc.json"});
  // One completed round is enough for status 0, even though round 1 must fail here.
  ASSERT_EQ(run.status, 0) << run.err;

  // The trailing space ends the number, so the search would not also match a round 10 if the count
  // were raised.
  const auto first = LinesWith(run.err, "round 1 ");
  ASSERT_EQ(first.size(), 1u) << run.err;
  EXPECT_NE(first[0].find("round 1 failed"), std::string::npos) << first[0];
  EXPECT_NE(first[0].find(c.first_failure), std::string::npos) << first[0];
  // An empty text starts with its terminator, which skips the search. Only the vanishing TCP case
  // sets one: its open connection is reset first, and later attempts to connect are refused.
  if (*c.also) {
    EXPECT_FALSE(LinesWith(run.err, c.also).empty()) << run.err;
  }
  EXPECT_FALSE(LinesWith(run.err, "round " + std::to_string(rounds) + " completed").empty())
      << run.err;
  // The failed request reached on_error, not the round's data.
  EXPECT_NE(ReadFileText(rig.Path("diagnostics.txt")).find("SPModbus get error"),
            std::string::npos);

  EXPECT_EQ(ReadFileText(rig.Path("cache.bin")).size(), kRecordSize);
  const auto files = rig.Files();
  // A name with .tmp. still present after the run would be a file write that never reached its
  // final name.
  EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const std::string& f) {
    return f.find(".tmp.") != std::string::npos;
  }));
  EXPECT_TRUE(rig.sim.running()) << ReadFileText(rig.Path("sim.err"));
}

// Cases using this text alone pin the cause of the failure but not which read met it.
const char kTimedOut[] = "Connection timed out";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, LinkFault,
    testing::Values(
        FaultCase{"pty_delay", Transport::kPty,
                  {"--fault-from", "3", "--fault-count", "1", "--delay-ms", "500"},
                  "read 125 registers from 369: Connection timed out", ""},
        FaultCase{"tcp_delay", Transport::kTcp,
                  {"--fault-from", "3", "--fault-count", "1", "--delay-ms", "500"},
                  "read 125 registers from 369: Connection timed out", ""},
        FaultCase{"pty_drop", Transport::kPty,
                  {"--fault-from", "2", "--fault-count", "1", "--drop"}, kTimedOut, ""},
        FaultCase{"tcp_drop", Transport::kTcp,
                  {"--fault-from", "2", "--fault-count", "1", "--drop"}, kTimedOut, ""},
        FaultCase{"pty_exception", Transport::kPty,
                  {"--fault-count", "12", "--exception-at", "1500"},
                  "read 20 registers from 1494: Slave device or server failure", ""},
        FaultCase{"tcp_exception", Transport::kTcp,
                  {"--fault-count", "12", "--exception-at", "400:2"},
                  "read 125 registers from 369: Illegal data address", ""},
        FaultCase{"pty_vanish", Transport::kPty,
                  {"--fault-from", "5", "--vanish-ms", "900"}, kTimedOut, ""},
        FaultCase{"tcp_vanish", Transport::kTcp,
                  {"--fault-from", "5", "--vanish-ms", "900"}, "read 125 registers from 619: Connection reset by peer",
                  "Connection refused"},
        FaultCase{"tcp_other_unit", Transport::kTcp,
                  {"--fault-from", "2", "--fault-count", "1", "--reply-unit", "7"},
                  "read 125 registers from 244: Response not from requested slave (unit 7, not 1)",
                  ""},
        FaultCase{"tcp_protocol_id", Transport::kTcp,
                  {"--fault-from", "2", "--fault-count", "1", "--reply-protocol", "1"},
                  "read 125 registers from 244: Invalid data (protocol id 1, not 0)", ""},
        FaultCase{"tcp_mbap_length", Transport::kTcp,
                  {"--fault-from", "2", "--fault-count", "1", "--mbap-excess", "1"},
                  "read 125 registers from 244: Invalid data (MBAP length 254, but 253 bytes follow)",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

namespace {

// Replies paced to 9600 baud take some 270 ms for 125 registers: past a
// 100 ms timeout, within a second.
TEST(PacedReplies, TimeOutOnlyWhenTheTimeoutIsShorterThanTheLine) {
  for (const int timeout_ms : {100, 1000}) {
    E2eRig rig;
    // A full RTU reply is 255 bytes: address, function, byte count, 250 data bytes and two of CRC.
    // At ten bits a byte that is 2550 bits, or about 266 ms at 9600 baud.
    ASSERT_TRUE(rig.StartSim(Transport::kPty, {"--pace", "--baud", "9600"}, timeout_ms));
    const auto run = rig.RunRunner({"--rounds", "1"});
    if (timeout_ms == 100) {
      // The only round failed, so no round completed and the status is 3 instead of 0.
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_FALSE(LinesWith(run.err, "round 1 failed").empty()) << run.err;
      EXPECT_FALSE(LinesWith(run.err, "Connection timed out").empty()) << run.err;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_FALSE(LinesWith(run.err, "round 1 completed").empty()) << run.err;
    }
  }
}

}  // namespace
