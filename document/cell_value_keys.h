#pragma once

#include <string>
#include <vector>

#include "core/zarvox_data.h"

namespace zarvox_plugin {

// Root keys of the six value members of every cell (the alarm keys live with
// the other cell signal names in core/cell_signal_names.h).

constexpr int kCellValueCount = 6;  // resistance, temperature, voltage, SOH, status, charge state

/// Every cell value key, built once per process and never changed while
/// the library is loaded (the data document keeps pointers to the texts).
class CellValueKeys {
 public:
  static const CellValueKeys& Get();

  /// Key of value member `member` (0..5, in writing order) of cell `cell` (from 1).
  const std::string& key(int cell, int member) const {
    return keys_[static_cast<std::size_t>((cell - 1) * kCellValueCount + member)];
  }

 private:
  CellValueKeys();
  std::vector<std::string> keys_;
};

}  // namespace zarvox_plugin
