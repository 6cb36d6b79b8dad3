#include "alarms/cell_alarm_evaluation.h"

namespace zarvox_plugin {

void CellAlarmEvaluation::FindConfigured(const std::map<std::string, std::string>& alarm_ids) {
  const CellAlarmNames& names = CellAlarmNames::Get();
  const std::vector<int>& sorted = names.sorted_indexes();
  // Within capacity after the first run, so rounds allocate nothing.
  configured_alarm_ids_.assign(kCellAlarmSignalCount, nullptr);

  auto entry = alarm_ids.cbegin();
  const auto end = alarm_ids.cend();
  for (auto index = sorted.cbegin(); entry != end && index != sorted.cend();) {
    const int order = entry->first.compare(names.name(*index));
    if (order < 0) {
      ++entry;  // a key that names no cell alarm signal
    } else if (order > 0) {
      ++index;  // a signal the map does not configure
    } else {
      // An empty alarm id leaves the signal unreported, like a missing key.
      if (!entry->second.empty())
        configured_alarm_ids_[static_cast<std::size_t>(*index)] = &entry->second;
      ++entry;
      ++index;
    }
  }
}

}  // namespace zarvox_plugin
