#pragma once

#include <cstdint>
#include <string>

#include "host/host_api.h"
#include "host/modbus_link.h"
#include "host/modbus_reply.h"

struct _modbus;

/// What the RTU and TCP links share: one libmodbus context per open link.
///
/// The context is made on Open and freed on Close. A request that fails for
/// any reason but an exception reply closes the link, so the host's next
/// round reconnects from scratch; libmodbus's own link recovery is left off
/// because it blocks for as long as the outage lasts. Requests go out raw and
/// every reply is checked whole (DecodeReply) before its words are used.
class KVARO_HOST_API LibmodbusLink : public ModbusLink {
 public:
  LibmodbusLink(int timeout_ms, ModbusFraming framing);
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
  /// The request's PDU (function code first) into `pdu`; its length, or 0
  /// with a message when the request is out of range.
  int BuildPdu(const ModbusRequest& request, int capacity, std::uint8_t* pdu,
               std::string& error) const;
  /// Sends the PDU to the slave in this link's framing; false with errno set.
  bool Send(const std::uint8_t* pdu, int length);
  /// Message for a failed request; closes the link unless the slave answered.
  std::string Fail(const ModbusRequest& request, const std::string& reason, bool answered);

  int timeout_ms_;
  ModbusFraming framing_;
  std::uint16_t transaction_ = 0;  ///< TCP: id of the last request sent
  _modbus* ctx_ = nullptr;
};
