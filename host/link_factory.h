#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "host/modbus_link.h"

/// Builds the link that the device settings' member "link" describes. True
/// and a null `link` when there is no such member; false with a message
/// naming the bad setting.
bool MakeLinkFromSettings(const Json::Value& settings, std::unique_ptr<ModbusLink>& link,
                          std::string& error);
