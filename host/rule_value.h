#pragma once

#include <string>

#include "host/host_api.h"

/// A threshold rule the host evaluates in batch. Devices only count, pass on
/// and clear a list of them; the meaning of the fields is the host's.
struct KVARO_HOST_API rule_value {
  std::string signal_id;
  std::string signal_name;
  std::string alarm_id;
  std::string text;
  int level = 0;
  float value = 0.0f;
  bool state = false;
};
