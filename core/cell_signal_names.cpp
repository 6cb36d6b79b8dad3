#include "core/cell_signal_names.h"

#include <algorithm>
#include <numeric>

namespace zarvox_plugin {
namespace {

constexpr std::array<const char*, kCellAlarmKindCount> kAlarmSuffixes = {
    "掉线故障",    // 1 offline fault
    "温度高故障",  // 2 over-temperature fault
    "温度低故障",  // 3 under-temperature fault
    "电压高故障",  // 4 over-voltage fault
    "电压低故障",  // 5 under-voltage fault
    "温度高告警",  // 6 high-temperature alarm
    "温度低告警",  // 7 low-temperature alarm
    "电压高告警",  // 8 high-voltage alarm
    "电压低告警",  // 9 low-voltage alarm
    "内阻高告警",  // 10 high internal-resistance alarm
    "内阻低告警",  // 11 low internal-resistance alarm
};
}  // namespace

const char* CellAlarmSuffix(int kind) {
  return kAlarmSuffixes.at(static_cast<std::size_t>(kind - 1));
}

const CellAlarmNames& CellAlarmNames::Get() {
  // Lives as long as the library: documents use these texts as their keys
  // (without a copy), and no document can be read once the library, whose
  // code every device runs, is gone. One destroyed after this table, by a
  // device the host destroys late at exit, reads none of its key texts.
  static const CellAlarmNames names;
  return names;
}

CellAlarmNames::CellAlarmNames() {
  names_.reserve(kCellAlarmSignalCount);
  for (int cell = 1; cell <= kCellCount; ++cell)
    for (int kind = 1; kind <= kCellAlarmKindCount; ++kind)
      names_.push_back(CellAlarmName(cell, kind));
  sorted_.resize(names_.size());
  std::iota(sorted_.begin(), sorted_.end(), 0);
  std::sort(sorted_.begin(), sorted_.end(), [this](int a, int b) {
    return names_[static_cast<std::size_t>(a)] < names_[static_cast<std::size_t>(b)];
  });
}

}  // namespace zarvox_plugin

std::string CellSignalPrefix(int cell) { return "V-BUS-1 " + std::to_string(cell) + "#电池"; }

std::string CellAlarmName(int cell, int kind) {
  return CellSignalPrefix(cell) + "-" + zarvox_plugin::CellAlarmSuffix(kind);
}
