#pragma once

#include <string>
#include <tuple>

/// Per-signal threshold of alarm scheme 5: alarm id, threshold, recover
/// threshold, active flag, alarm level. Read the fields by these names.
using SignalThreshold = std::tuple<std::string, float, float, bool, int>;

enum SignalThresholdField : std::size_t {
  kThresholdAlarmId = 0,
  kThresholdValue = 1,
  kThresholdRecover = 2,
  kThresholdActive = 3,
  kThresholdLevel = 4,
};
