// The twelve-read polling round and the echo checks of register writes.

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/probe_device.h"

using zarvox_plugin::RecordWord;

namespace {

// A block of consecutive registers, given by its first register and its length.
struct Read {
  int start, count;
};
// Registers 125 to 243 are never asked for. From 244 on the blocks join without a gap: ten of 125
// reach 1493, and the last 20 end at register 1513. Together that is 125 + 1250 + 20 = 1395 words,
// the length of the record's register part.
const std::vector<Read> kPlan = {{0, 125},    {244, 125},  {369, 125},  {494, 125},
                                 {619, 125},  {744, 125},  {869, 125},  {994, 125},
                                 {1119, 125}, {1244, 125}, {1369, 125}, {1494, 20}};

// Distinct value per register so a misplaced block shows.
std::uint16_t Pattern(int reg) { return static_cast<std::uint16_t>(reg * 7 + 3); }

// Gives each test a rig whose registers all hold known, different values.
class PollingRound : public testing::Test {
 protected:
  void SetUp() override {
    // Goes past 1513, the last register of the plan, so a read that runs too far brings in a
    // recognisable value. The largest, 1599 * 7 + 3 = 11196, fits 16 bits, so no two registers
    // share a value.
    for (int r = 0; r < 1600; ++r) rig.SetRegister(r, Pattern(r));
  }

  DeviceRig rig;
};

// Runs a whole round through the request queue and checks both sides of it: the reads the bank
// saw, in order, and where each word landed in the record.
TEST_F(PollingRound, FullRoundFollowsThePlanAndFillsTheRecord) {
  // Marks the time stamp so that the zeros checked at the end must have been written during the
  // round.
  std::memset(rig.device.data_record_.time_stamp, 0xAB, 7);
  rig.device.clock_.local_time = [] { return boost::posix_time::ptime(); };
  EXPECT_EQ(rig.device.RefreshStatus(), 1);
  // RefreshStatus only starts the round. Each reply asks for the next block, so this one call has
  // to carry on through requests added while it runs.
  rig.device.ExecutePendingRequests();
  EXPECT_FALSE(rig.device.HasPendingRequest());
  ASSERT_EQ(rig.bank->executed.size(), kPlan.size());
  for (std::size_t i = 0; i < kPlan.size(); ++i) {
    EXPECT_EQ(rig.bank->executed[i].start, kPlan[i].start);
    EXPECT_EQ(rig.bank->executed[i].count, kPlan[i].count);
  }
  EXPECT_EQ(rig.host.Of("SendSP").size(), 1u);
  // The round does not go back to an idle state; it stays in the state of the last read until the
  // next RefreshStatus.
  EXPECT_EQ(rig.device.poll_state_, 22);
  for (int w = 0; w < 1395; ++w) {
    // The record closes the gap in the plan: word 124 is register 124, but word 125 is register
    // 244, which is 119 further on.
    const int reg = w < 125 ? w : w + 119;
    ASSERT_EQ(RecordWord(rig.device.data_record_, w), Pattern(reg)) << "word " << w;
  }
  // Unary plus gives EXPECT_EQ a promoted copy instead of a reference into the record.
  EXPECT_EQ(+rig.device.data_record_.cell_regs[0].cell_resistance, Pattern(244));
  EXPECT_EQ(+rig.device.data_record_.cell_regs[253].cell_status, Pattern(1513));
  // The not-a-date clock gives a zero time stamp, so only RoundDone wrote it.
  for (int b = 0; b < 7; ++b) EXPECT_EQ(rig.device.data_record_.time_stamp[b], 0);
}

// Feeds the replies by hand to see each state: 11 waits for read 1 and 22 for read 12, and only
// the reply in 22 returns 0.
TEST_F(PollingRound, RepliesReturnOneUntilTheLastWhichCompletesTheRound) {
  std::memset(rig.device.data_record_.time_stamp, 0xAB, 7);
  rig.device.clock_.local_time = [] { return boost::posix_time::ptime(); };
  rig.device.RefreshStatus();
  for (int state = 11; state <= 22; ++state) {
    ASSERT_EQ(rig.device.poll_state_, state);
    const int expected = state == 22 ? 0 : 1;
    // A full 125 words are delivered even in state 22, which takes just 20 of them; copying more
    // would run into the time stamp.
    std::uint16_t words[125] = {};
    EXPECT_EQ(rig.device.DeliverResponse(words, 125), expected) << "state " << state;
  }
  // The 40-byte last copy leaves the time stamp to RoundDone alone.
  EXPECT_EQ(rig.host.Of("SendSP").size(), 1u);
  // The seven-byte time stamp starts at offset 2794 of the 2801-byte record, so this is its first
  // byte as it was sent.
  EXPECT_EQ(rig.host.Of("SendSP")[0].bytes[2794], 0);
}

// State 22 still accepts a reply after the round is over, and each one stores its block and sends
// the record again.
TEST_F(PollingRound, ExtraReplyInTheLastStateRunsRoundDoneAgain) {
  rig.RunRound();
  rig.SetRegister(1513, 0x1234);
  std::uint16_t words[125] = {};
  // The last block starts at register 1494, so index 19 is register 1513, the status of the last
  // cell.
  words[19] = 0x1234;
  EXPECT_EQ(rig.device.DeliverResponse(words, 20), 0);
  EXPECT_EQ(rig.device.poll_state_, 22);
  EXPECT_EQ(rig.host.Of("SendSP").size(), 2u);
  EXPECT_EQ(+rig.device.data_record_.cell_regs[253].cell_status, 0x1234);
}

// A reply may arrive while the request for it is still being made. If the state were stored after
// the request, this nested reply would be taken for read 1 and the outer call would then overwrite
// the state it left.
TEST_F(PollingRound, StateIsStoredBeforeTheNextRequestGoesOut) {
  // The host answers read 2 from inside modbus_read_registers.
  int answered = 0;
  rig.host.answer_request = [&](const ModbusRequest& r) {
    // Only the first request for 244 is answered from inside; the counter is not touched by other
    // reads.
    if (r.start != 244 || answered++) return false;
    EXPECT_EQ(rig.device.poll_state_, 12);
    std::uint16_t words[125];
    for (int j = 0; j < 125; ++j) words[j] = Pattern(244 + j);
    rig.device.DeliverResponse(words, 125);
    return true;
  };
  rig.RunRound();
  EXPECT_EQ(rig.host.Of("SendSP").size(), 1u);
  // Word 125 is the first of read 2, so the nested reply went to its own block and not over read
  // 1.
  EXPECT_EQ(RecordWord(rig.device.data_record_, 125), Pattern(244));
}

// Starting again in mid-round goes back to read 1 without sending the half-filled record.
TEST_F(PollingRound, RefreshStatusAbandonsARoundInProgress) {
  rig.device.RefreshStatus();
  std::uint16_t words[125];
  std::fill(words, words + 125, 0x5555);
  rig.device.DeliverResponse(words, 125);  // read 1
  rig.device.DeliverResponse(words, 125);  // read 2
  EXPECT_EQ(rig.device.poll_state_, 13);
  EXPECT_EQ(rig.device.RefreshStatus(), 1);
  EXPECT_EQ(rig.device.poll_state_, 11);
  EXPECT_TRUE(rig.host.Of("SendSP").empty());
  EXPECT_EQ(RecordWord(rig.device.data_record_, 125), 0x5555);  // blocks received stay
}

// Register 369 begins read 3, so the round stops in state 13: the error is reported once, nothing
// is retried and no later read is queued.
TEST_F(PollingRound, FailedRequestLeavesStateAndRecordAsTheyAre) {
  rig.bank->fail_when = [](const ModbusRequest& r) { return r.start == 369; };
  rig.RunRound();
  EXPECT_EQ(rig.device.poll_state_, 13);
  EXPECT_EQ(rig.host.Of("ModbusError").size(), 1u);
  EXPECT_TRUE(rig.host.Of("SendSP").empty());
  EXPECT_FALSE(rig.device.HasPendingRequest());
  // The next round starts over from read 1 and completes.
  rig.bank->fail_when = nullptr;
  rig.RunRound();
  EXPECT_EQ(rig.host.Of("SendSP").size(), 1u);
}

// One write echo: in state 206 the first word must equal the expected value, in state 210 the
// words must be function code 16 and the expected register count.
struct EchoCase {
  const char* what;
  int state;
  int expect;
  std::uint16_t word0, word1;
  // 1 when the echo matches, 3 when it does not.
  int result;  // ctrl_result_ afterwards
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.what; }

class EchoCheck : public testing::TestWithParam<EchoCase> {};

// Whatever the outcome, the echo returns 0, leaves the state alone and makes Reset the only host
// call, so a write never sends the record.
TEST_P(EchoCheck, SetsTheOutcomeAndResets) {
  const EchoCase& c = GetParam();
  DeviceRig rig;
  rig.device.poll_state_ = c.state;
  rig.device.ctrl_expect_ = c.expect;
  std::uint16_t words[125] = {c.word0, c.word1};
  EXPECT_EQ(rig.device.DeliverResponse(words, 2), 0);
  EXPECT_EQ(rig.device.ctrl_result_, c.result);
  EXPECT_EQ(rig.device.poll_state_, c.state);
  EXPECT_EQ(rig.host.Ops(), std::vector<std::string>{"Reset"});
}

// The minus-one cases fix the width of the comparison: -1 cut to 16 bits would be 65535 and match
// the echo, so the expected value has to be compared as an int.
INSTANTIATE_TEST_SUITE_P(Writes, EchoCheck,
                         testing::Values(EchoCase{"single_match", 206, 1234, 1234, 0, 1},
                                         EchoCase{"single_mismatch", 206, 1234, 1235, 0, 3},
                                         EchoCase{"single_max_value", 206, 65535, 65535, 0, 1},
                                         EchoCase{"single_expect_minus_one", 206, -1, 65535, 0, 3},
                                         EchoCase{"multi_match", 210, 3, 16, 3, 1},
                                         EchoCase{"multi_wrong_function", 210, 3, 6, 3, 3},
                                         EchoCase{"multi_wrong_count", 210, 3, 16, 4, 3},
                                         EchoCase{"multi_expect_minus_one", 210, -1, 16, 65535, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

// Takes the neighbours of the states in use, such as 10 and 23 around the round and 205 and 207
// around the single write, to catch a range check that is off by one.
TEST(IgnoredStates, RepliesChangeNothing) {
  for (int state : {0, 10, 23, 205, 207, 209, 211, 310, 320, -4}) {
    DeviceRig rig;
    rig.device.poll_state_ = state;
    // Neither outcome value, so any write to the result would show.
    rig.device.ctrl_result_ = 7;
    std::uint16_t words[125];
    std::fill(words, words + 125, 0x7777);
    for (auto t : {SPModbus::TAB_HOLDING_REGISTERS, SPModbus::TAB_INPUT_REGISTERS})
      EXPECT_EQ(rig.device.process_payload(t, 125), 1) << state;
    EXPECT_EQ(rig.device.poll_state_, state);
    EXPECT_EQ(rig.device.ctrl_result_, 7);
    EXPECT_TRUE(rig.host.calls.empty()) << state;
    EXPECT_EQ(RecordBytes(rig.device.data_record_), std::vector<unsigned char>(2801, 0));
  }
}

// RefreshStatus replaces state 206 by 11, so the next reply counts as read 1 and moves on to 12.
// Its first word would have matched the expected 5, yet the result stays at -1.
TEST(WriteEcho, RefreshStatusBeforeTheEchoLeavesTheWritePending) {
  DeviceRig rig;
  rig.device.poll_state_ = 206;
  rig.device.ctrl_result_ = -1;
  rig.device.ctrl_expect_ = 5;
  rig.device.RefreshStatus();
  std::uint16_t words[125] = {5};
  rig.device.DeliverResponse(words, 125);
  EXPECT_EQ(rig.device.ctrl_result_, -1);
  EXPECT_EQ(rig.device.poll_state_, 12);
}

}  // namespace
