#include "document/cell_value_keys.h"

#include <array>

#include "core/cell_signal_names.h"

namespace zarvox_plugin {
namespace {

constexpr std::array<const char*, kCellValueCount> kValueSuffixes = {
    "内阻", "温度", "电压", "SOH", "故障告警", "充放电状态",
};
}  // namespace

const CellValueKeys& CellValueKeys::Get() {
  // Lives as long as the library: documents use these texts as their keys
  // (without a copy), and no document can be read once the library, whose
  // code every device runs, is gone. One destroyed after this table, by a
  // device the host destroys late at exit, reads none of its key texts.
  static const CellValueKeys keys;
  return keys;
}

CellValueKeys::CellValueKeys() {
  keys_.reserve(static_cast<std::size_t>(kCellCount * kCellValueCount));
  for (int cell = 1; cell <= kCellCount; ++cell) {
    const std::string prefix = CellSignalPrefix(cell);
    for (const char* suffix : kValueSuffixes) keys_.push_back(prefix + suffix);
  }
}

}  // namespace zarvox_plugin
