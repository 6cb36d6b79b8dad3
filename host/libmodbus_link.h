#pragma once

#include <cstdint>
#include <string>

#include "host/host_api.h"
#include "host/modbus_link.h"

struct _modbus;

/// What the RTU and TCP links share: one libmodbus context per open link.
///
/// The context is made on Open and freed on Close. A request that fails for
/// any reason but an exception reply closes the link, so the host's next
/// round reconnects from scratch; libmodbus's own link recovery is left off
/// because it blocks for as long as the outage lasts.
class KVARO_HOST_API LibmodbusLink : public ModbusLink {
 public:
  explicit LibmodbusLink(int timeout_ms);
  ~LibmodbusLink() override;

  bool Open(std::string& error) override;
  void Close() override;
  bool IsOpen() const override { return ctx_ != nullptr; }
  bool Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
               std::string& error) override;

 protected:
  /// A new, unconnected context with its slave/unit id set; null with a message on failure.
  virtual _modbus* NewContext(std::string& error) const = 0;

 private:
  bool Read(const ModbusRequest& request, std::uint16_t* words, int capacity, std::string& error);
  bool Write(const ModbusRequest& request, std::uint16_t* words, int capacity, std::string& error);
  /// Message for a failed libmodbus call; closes the link unless the slave answered.
  std::string Fail(const ModbusRequest& request, int err);

  int timeout_ms_;
  _modbus* ctx_ = nullptr;
};
