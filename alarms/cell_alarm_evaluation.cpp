// zarvox::RunCheckThreshold: reports the configured cell alarms.
//
// Every run reads alarm_id_map_ anew, so a change of the map counts from the
// next round. The map and the table of names are walked in step (both are in
// std::less order), which finds each configured signal with one comparison
// per step and no lookup; the reports then go out in cell-major order.

#include "core/cell_signal_names.h"
#include "core/zarvox.h"

void zarvox::RunCheckThreshold() {
  if (b_mode_ != B_MODE_NORVAL) return;

  const CellAlarmNames& names = CellAlarmNames::Get();
  const std::vector<int>& sorted = names.sorted_indexes();
  // Within capacity after the first run, so rounds allocate nothing.
  configured_alarm_ids_.assign(kCellAlarmSignalCount, nullptr);

  auto entry = alarm_id_map_.cbegin();
  const auto end = alarm_id_map_.cend();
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

  for (int index = 0; index < kCellAlarmSignalCount; ++index) {
    const std::string* alarm_id = configured_alarm_ids_[static_cast<std::size_t>(index)];
    if (alarm_id == nullptr) continue;
    const int cell = index / kCellAlarmKindCount + 1;
    const int kind = index % kCellAlarmKindCount + 1;
    const std::uint16_t status = data_record_.cell_regs[cell - 1].cell_status;
    const bool state = ((status >> kind) & 1u) != 0;
    const std::string& name = names.name(index);
    // Stepped before the report: while the host handles it, the counter
    // already holds the next number.
    const unsigned short seq = check_seq_;
    check_seq_ = static_cast<std::uint16_t>(seq + 1);
    CheckThresholdBool(2, *alarm_id, *alarm_id, name, name, state, seq);
  }
}
