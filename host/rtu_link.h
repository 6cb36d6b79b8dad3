#pragma once

#include <string>

#include "host/libmodbus_link.h"

/// Serial line settings of a Modbus RTU link.
struct RtuSettings {
  std::string device;  ///< e.g. /dev/ttyUSB0
  int baud = 9600;
  char parity = 'N';  ///< 'N', 'E' or 'O'
  int data_bits = 8;
  int stop_bits = 1;
  int slave = 1;  ///< 1 to 247
  int timeout_ms = 1000;
};

/// Modbus RTU over a serial device (or a pseudo-terminal).
class KVARO_HOST_API RtuLink : public LibmodbusLink {
 public:
  explicit RtuLink(RtuSettings settings);
  std::string Describe() const override;

 protected:
  _modbus* NewContext(std::string& error) const override;

 private:
  RtuSettings settings_;
};
