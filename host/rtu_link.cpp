#include "host/rtu_link.h"

#include <modbus.h>

#include <cerrno>
#include <utility>

RtuLink::RtuLink(RtuSettings settings)
    : LibmodbusLink(settings.timeout_ms, ModbusFraming::kRtu), settings_(std::move(settings)) {}

std::string RtuLink::Describe() const {
  return "rtu " + settings_.device + " " + std::to_string(settings_.baud) + " " +
         std::to_string(settings_.data_bits) + settings_.parity +
         std::to_string(settings_.stop_bits) + " slave " + std::to_string(settings_.slave);
}

modbus_t* RtuLink::NewContext(std::string& error) const {
  modbus_t* ctx = modbus_new_rtu(settings_.device.c_str(), settings_.baud, settings_.parity,
                                 settings_.data_bits, settings_.stop_bits);
  if (ctx == nullptr) {
    error = "cannot set up " + Describe() + ": " + modbus_strerror(errno);
    return nullptr;
  }
  // An RTU context without a slave id aborts on its first request. RS-485
  // mode is left alone: a pseudo-terminal refuses it, and USB adapters
  // switch direction themselves.
  if (modbus_set_slave(ctx, settings_.slave) == -1) {
    error = "cannot set up " + Describe() + ": " + modbus_strerror(errno);
    modbus_free(ctx);
    return nullptr;
  }
  return ctx;
}
