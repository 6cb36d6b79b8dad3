#include "runner/write_outcome.h"

#include "core/host_contract.h"

std::string DescribeWriteOutcome(int result, WriteDelivery delivery, const std::string& error) {
  // The device reports whether the echo equalled the request; while no echo
  // has come it says pending, and only the host knows why none came.
  switch (result) {
    case CTRL_RESULT_CONFIRMED: return "confirmed";
    case CTRL_RESULT_MISMATCH: return "not confirmed (the echo differs)";
    case CTRL_RESULT_PENDING: break;
    default: return "unknown";
  }
  switch (delivery) {
    case WriteDelivery::kNotSent: return "not sent: " + error;
    case WriteDelivery::kRefused: return "refused by the monitor: " + error;
    case WriteDelivery::kNoReply: return "no echo arrived: " + error;
    case WriteDelivery::kAnswered: break;
  }
  return "no echo arrived";
}
