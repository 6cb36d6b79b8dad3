#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/host_contract.h"

// The data record the device sends, stores and reloads. It is a stored
// format: byte-packed, host byte order, exactly 2801 bytes.

namespace zarvox_plugin {

constexpr int kCellCount = 254;
constexpr int kGroupRegisterCount = 125;  // registers 0..124
constexpr int kFirstCellRegister = 244;   // registers 244..1513 hold the cells
constexpr int kRegistersPerCell = 5;
constexpr int kRecordWordCount = kGroupRegisterCount + kCellCount * kRegistersPerCell;  // 1395

}  // namespace zarvox_plugin

#pragma pack(push, 1)
/// The five registers of one cell.
struct CellRegisters {
  std::uint16_t cell_resistance;   ///< internal resistance, mOhm-scaled raw
  std::uint16_t cell_temperature;  ///< temperature, raw (1/100 degree)
  std::uint16_t cell_voltage;      ///< voltage, raw (mV)
  std::uint16_t cell_soh;          ///< state of health, raw
  std::uint16_t cell_status;       ///< bit 0 charge state, bits 1..11 alarm flags
};

struct zarvox_Data_t {
  std::uint32_t data_id;                                         ///< the device's data id
  std::uint16_t group_regs[zarvox_plugin::kGroupRegisterCount];  ///< registers 0..124
  CellRegisters cell_regs[zarvox_plugin::kCellCount];            ///< registers 244..1513
  /// year (u16), month, day, hour, minute, second
  std::uint8_t time_stamp[7];
};
#pragma pack(pop)

static_assert(sizeof(CellRegisters) == 10, "a cell is five words");
static_assert(sizeof(zarvox_Data_t) == zarvox_plugin::kZarvoxRecordSize,
              "the stored record is 2801 bytes");
static_assert(offsetof(zarvox_Data_t, data_id) == 0, "record layout");
static_assert(offsetof(zarvox_Data_t, group_regs) == 4, "record layout");
static_assert(offsetof(zarvox_Data_t, cell_regs) == 254, "record layout");
static_assert(offsetof(zarvox_Data_t, time_stamp) == 2794, "record layout");

namespace zarvox_plugin {

constexpr std::size_t kRecordSize = sizeof(zarvox_Data_t);
constexpr std::size_t kRegisterImageOffset = offsetof(zarvox_Data_t, group_regs);
constexpr std::size_t kTimeStampOffset = offsetof(zarvox_Data_t, time_stamp);

/// Word `index` (0..1394) of the register image: register index below 125,
/// register index + 119 from there on.
inline std::uint16_t RecordWord(const zarvox_Data_t& record, int index) {
  std::uint16_t word;
  std::memcpy(&word,
              reinterpret_cast<const unsigned char*>(&record) + kRegisterImageOffset +
                  2 * static_cast<std::size_t>(index),
              sizeof word);
  return word;
}

/// Group register `reg` (0..124).
inline std::uint16_t GroupRegister(const zarvox_Data_t& record, int reg) {
  return RecordWord(record, reg);
}

}  // namespace zarvox_plugin
