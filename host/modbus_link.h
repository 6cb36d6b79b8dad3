#pragma once

#include <cstdint>
#include <string>

#include "host/host_api.h"
#include "host/modbus_request.h"

/// A transport that carries one Modbus transaction at a time for the host's
/// master: an in-memory bank in tests, RTU over a serial line, or TCP.
class KVARO_HOST_API ModbusLink {
 public:
  virtual ~ModbusLink() = default;

  /// Opens the transport; false with a message naming what failed.
  virtual bool Open(std::string& error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  /// Carries out `request` and puts its reply into `words` (room for
  /// `capacity` words): for a read word j is register start + j; for a
  /// single write word 0 is the value the slave echoed; for a multiple write
  /// word 0 is the function code 16 and word 1 the count the slave echoed.
  /// False, with a message, when the transaction failed; a link whose
  /// connection was lost reports IsOpen() false afterwards.
  virtual bool Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
                       std::string& error) = 0;

  /// One line naming the link (for messages).
  virtual std::string Describe() const = 0;
};
