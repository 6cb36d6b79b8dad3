// What the runner says about a register write: the device's result, and for
// a write without an echo, why none came.

#include <gtest/gtest.h>

#include "runner/write_outcome.h"

namespace {

TEST(WriteOutcome, SaysWhatBecameOfTheWrite) {
  const struct {
    int result;
    WriteDelivery delivery;
    const char* error;
    const char* text;
  } cases[] = {
      {1, WriteDelivery::kAnswered, "", "confirmed"},
      {3, WriteDelivery::kAnswered, "", "not confirmed (the echo differs)"},
      // The monitor answered: it refused the write, and says why.
      {-1, WriteDelivery::kRefused, "write register 5000 = 1: Illegal data address",
       "refused by the monitor: write register 5000 = 1: Illegal data address"},
      {-1, WriteDelivery::kNoReply, "write register 10 = 1: Connection timed out",
       "no echo arrived: write register 10 = 1: Connection timed out"},
      {-1, WriteDelivery::kNotSent, "write 124 registers from 10 refused: too many",
       "not sent: write 124 registers from 10 refused: too many"},
      {-1, WriteDelivery::kAnswered, "", "no echo arrived"},
      {7, WriteDelivery::kAnswered, "", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeWriteOutcome(c.result, c.delivery, c.error), c.text) << c.result;
  }
}

}  // namespace
