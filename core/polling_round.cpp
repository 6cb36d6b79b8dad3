// The polling round: twelve reads fill the record block by block.
//
// poll_state_ 11..22 names the read whose reply is awaited (read 1 is state
// 11). Each reply is copied straight from reg_table_ into the record and the
// next read is issued from inside the reply handler; the state is stored
// before the read goes out, so a reply delivered at once is handled right.
// 206 and 210 await the echo of a register write instead.

#include <cstring>

#include "core/zarvox.h"

namespace {

struct ReadStep {
  int start;           // first register of the read
  int count;           // registers read
  std::size_t offset;  // record offset the reply is copied to
};

constexpr int kFirstReadState = 11;
constexpr int kLastReadState = 22;

// Read i is awaited in state 11 + i. Reads 2..11 hold 25 cells each, read 12
// the last 4 (registers 1494..1513).
constexpr ReadStep kReadPlan[] = {
    {0, 125, 4},       {244, 125, 254},   {369, 125, 504},   {494, 125, 754},
    {619, 125, 1004},  {744, 125, 1254},  {869, 125, 1504},  {994, 125, 1754},
    {1119, 125, 2004}, {1244, 125, 2254}, {1369, 125, 2504}, {1494, 20, 2754},
};
static_assert(sizeof kReadPlan / sizeof kReadPlan[0] == kLastReadState - kFirstReadState + 1,
              "one read per state");
static_assert(kReadPlan[11].offset + 2 * kReadPlan[11].count == zarvox_plugin::kTimeStampOffset,
              "the last read ends where the time stamp begins");

const ReadStep& StepOf(int state) { return kReadPlan[state - kFirstReadState]; }

}  // namespace

int zarvox::RefreshStatus() {
  KvaroSPDevice::RefreshStatus();
  poll_state_ = kFirstReadState;
  modbus_read_registers(kReadPlan[0].start, kReadPlan[0].count);
  return 1;
}

int zarvox::process_payload(tab_type, unsigned int) {
  const int state = poll_state_;
  if (state >= kFirstReadState && state <= kLastReadState) {
    const ReadStep& step = StepOf(state);
    std::memcpy(reinterpret_cast<unsigned char*>(&data_record_) + step.offset, reg_table_,
                2 * static_cast<std::size_t>(step.count));
    if (state == kLastReadState) {
      RoundDone();
      return 0;
    }
    poll_state_ = state + 1;
    const ReadStep& next = StepOf(state + 1);
    modbus_read_registers(next.start, next.count);
    return 1;
  }
  if (state == CTRL_WRITE_REGISTER) {
    // The echo word is unsigned; an expectation outside 0..65535 never matches.
    ctrl_result_ = static_cast<int>(reg_table_[0]) == ctrl_expect_ ? CTRL_RESULT_CONFIRMED
                                                                   : CTRL_RESULT_MISMATCH;
    Reset();
    return 0;
  }
  if (state == CTRL_WRITE_REGISTERS) {
    const bool confirmed = reg_table_[0] == kModbusWriteMultipleFunction &&
                           static_cast<int>(reg_table_[1]) == ctrl_expect_;
    ctrl_result_ = confirmed ? CTRL_RESULT_CONFIRMED : CTRL_RESULT_MISMATCH;
    Reset();
    return 0;
  }
  return 1;
}
