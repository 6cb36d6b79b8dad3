#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/modbus_link.h"

/// A link to an in-memory bank of 65,536 holding registers, for tests and
/// benchmarks. Writes are stored and echoed; `fail_when` lets a test make a
/// request fail and `echo_override` lets it falsify a write echo.
class KVARO_HOST_API MemoryBankLink : public ModbusLink {
 public:
  MemoryBankLink();

  bool Open(std::string& error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
               std::string& error) override;
  std::string Describe() const override { return "memory bank"; }

  std::vector<std::uint16_t> registers;  ///< the bank, register r at index r
  /// A request for which this returns true fails as a link error.
  std::function<bool(const ModbusRequest&)> fail_when;
  /// When set, the value a single write echoes (or the count a multiple write echoes).
  std::function<std::uint16_t(const ModbusRequest&)> echo_override;
  std::vector<ModbusRequest> executed;  ///< every request carried out, in order

 private:
  bool open_ = false;
};
