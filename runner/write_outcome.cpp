#include "runner/write_outcome.h"

std::string DescribeWriteOutcome(int result, WriteDelivery delivery, const std::string& error) {
  // The device reports 1 for an echo equal to the request, 3 for one that
  // differs and -1 while no echo has come; only the host knows why none came.
  switch (result) {
    case 1: return "confirmed";
    case 3: return "not confirmed (the echo differs)";
    case -1: break;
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
