#pragma once

/// Values of b_mode_, the alarm scheme.
enum : int {
  B_MODE_NORVAL = 1,            ///< default: cell alarms and "AI" analog rules
  B_MODE_QUESSAR = 2,           ///< no rules of the device's own
  B_MODE_TARVIK = 3,            ///< document members against host thresholds
  B_MODE_SIGNAL_THRESHOLD = 5,  ///< per-signal thresholds from the settings
};
