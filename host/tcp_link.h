#pragma once

#include <string>

#include "host/libmodbus_link.h"

/// Address of a Modbus TCP slave.
struct TcpSettings {
  std::string host;  ///< name or address
  int port = 502;
  int unit = 1;  ///< 0 to 247, or 255
  int timeout_ms = 1000;
};

/// Modbus TCP.
class KVARO_HOST_API TcpLink : public LibmodbusLink {
 public:
  explicit TcpLink(TcpSettings settings);
  std::string Describe() const override;

 protected:
  _modbus* NewContext(std::string& error) const override;

 private:
  TcpSettings settings_;
};
