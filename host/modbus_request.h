#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One Modbus transaction queued by a device for the host's master.
struct ModbusRequest {
  enum class Kind { kReadHoldingRegisters, kWriteSingleRegister, kWriteMultipleRegisters };

  Kind kind = Kind::kReadHoldingRegisters;
  int start = 0;                      ///< first register (or the register of a single write)
  int count = 0;                      ///< registers read or written
  std::vector<std::uint16_t> values;  ///< values of a write, copied when queued

  std::string Describe() const;
};

// Protocol limits (Modbus application protocol v1.1b3, 6.3 and 6.12).
constexpr int kModbusMaxReadRegisters = 125;
constexpr int kModbusMaxWriteRegisters = 123;
// Function code a multiple-register write echoes in word 0 of its reply.
constexpr std::uint16_t kModbusWriteMultipleFunction = 16;
