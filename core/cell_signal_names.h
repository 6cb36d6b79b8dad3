#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/zarvox_data.h"

// Names of the per-cell signals. The same texts key the data document, the
// cell alarm reports and the signal map file, so they are built in one place.

namespace zarvox_plugin {

constexpr int kCellAlarmKindCount = 11;                                  // status bits 1..11
constexpr int kCellAlarmSignalCount = kCellCount * kCellAlarmKindCount;  // 2794

/// Suffix of the signal name of alarm kind k (1..11), in status bit order.
const char* CellAlarmSuffix(int kind);

/// Index of signal (cell, kind) in cell-major order, both from 1.
constexpr int CellAlarmIndex(int cell, int kind) {
  return (cell - 1) * kCellAlarmKindCount + (kind - 1);
}

/// Every cell alarm name, built once per process and never changed while
/// the library is loaded (the data document keeps pointers to the texts).
class CellAlarmNames {
 public:
  static const CellAlarmNames& Get();

  /// Name of signal `index` (cell-major order).
  const std::string& name(int index) const { return names_[static_cast<std::size_t>(index)]; }
  /// Signal indexes ordered as std::less<std::string> orders their names,
  /// so a walk in step with an ordered map finds every name in one pass.
  const std::vector<int>& sorted_indexes() const { return sorted_; }

 private:
  CellAlarmNames();
  std::vector<std::string> names_;
  std::vector<int> sorted_;
};

}  // namespace zarvox_plugin

/// "V-BUS-1 " + n + "#电池", cell n from 1.
std::string CellSignalPrefix(int cell);
/// CellSignalPrefix(n) + "-" + zarvox_plugin::CellAlarmSuffix(k).
std::string CellAlarmName(int cell, int kind);
