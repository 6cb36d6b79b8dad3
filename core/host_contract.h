#pragma once

// What the device and the programs that host it agree on: the control
// codes of DeviceIoControl, the outcomes of a register write, the record's
// size and data id, and the level of the cell alarm reports. The device and
// the runner both take them from here.

#include <cstddef>

/// Outcome of the last register write (ctrl_result_).
enum : int {
  CTRL_RESULT_PENDING = -1,
  CTRL_RESULT_CONFIRMED = 1,
  CTRL_RESULT_MISMATCH = 3,
};

/// Control codes of DeviceIoControl.
enum : int {
  CTRL_WRITE_REGISTER = 206,
  CTRL_WRITE_REGISTERS = 210,
  CTRL_SIGNAL_CMD_310 = 310,
  CTRL_SIGNAL_CMD_320 = 320,
  CTRL_GET_JSON_TEXT = 801,
  CTRL_GET_JSON_PTR = 803,
};

namespace zarvox_plugin {

constexpr int kZarvoxDataId = 5156;              // id under which the record goes to the host
constexpr std::size_t kZarvoxRecordSize = 2801;  // bytes of the record the host sends and stores
constexpr int kCellAlarmReportLevel = 2;         // alarm level of every cell alarm report

}  // namespace zarvox_plugin
