/*
 * Renders a request as one line of text for messages; a write of several registers shows its
 * range, not its values.
 */
#include "host/modbus_request.h"

std::string ModbusRequest::Describe() const {
  switch (kind) {
    case Kind::kReadHoldingRegisters:
      return "read " + std::to_string(count) + " registers from " + std::to_string(start);
    case Kind::kWriteSingleRegister:
      return "write register " + std::to_string(start) + " = " +
             std::to_string(values.empty() ? 0 : values[0]);
    case Kind::kWriteMultipleRegisters:
      return "write " + std::to_string(count) + " registers from " + std::to_string(start);
  }
  return "unknown request";
}
