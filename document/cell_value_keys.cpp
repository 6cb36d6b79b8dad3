#include "document/cell_value_keys.h"

#include <array>

#include "core/cell_signal_names.h"

namespace {
constexpr std::array<const char*, kCellValueCount> kValueSuffixes = {
    "内阻", "温度", "电压", "SOH", "故障告警", "充放电状态",
};
}  // namespace

const CellValueKeys& CellValueKeys::Get() {
  // Never destroyed: documents hold pointers to these texts as their keys,
  // and a document (or a copy of it) may outlive this library's statics.
  static const CellValueKeys* const keys = new CellValueKeys;
  return *keys;
}

CellValueKeys::CellValueKeys() {
  keys_.reserve(static_cast<std::size_t>(kCellCount * kCellValueCount));
  for (int cell = 1; cell <= kCellCount; ++cell) {
    const std::string prefix = CellSignalPrefix(cell);
    for (const char* suffix : kValueSuffixes) keys_.push_back(prefix + suffix);
  }
}
