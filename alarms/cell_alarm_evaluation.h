#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/cell_signal_names.h"
#include "core/zarvox_data.h"

namespace zarvox_plugin {

/// Reports the configured cell alarms of a record: for every cell alarm
/// signal that `alarm_ids` gives a non-empty alarm id, in cell-major order,
/// one call report(alarm_id, signal_name, state, seq), where state is the
/// kind's bit of the cell's status word and seq the counter's value before
/// it is stepped (unsigned 16-bit, wrapping).
///
/// Every run reads the map anew, so a change of it counts from the next run.
/// The map and the table of names are walked in step (both are in std::less
/// order), which finds each configured signal with one comparison per step
/// and no lookup; the reports then go out in cell-major order.
class CellAlarmEvaluation {
 public:
  template <class Reporter>
  void Run(const zarvox_Data_t& record, const std::map<std::string, std::string>& alarm_ids,
           std::uint16_t& check_seq, Reporter&& report);

 private:
  void FindConfigured(const std::map<std::string, std::string>& alarm_ids);

  /// Per signal (cell-major), the alarm id configured for it this run; reused
  /// every run so the evaluation allocates nothing.
  std::vector<const std::string*> configured_alarm_ids_;
};

template <class Reporter>
void CellAlarmEvaluation::Run(const zarvox_Data_t& record,
                              const std::map<std::string, std::string>& alarm_ids,
                              std::uint16_t& check_seq, Reporter&& report) {
  FindConfigured(alarm_ids);
  const CellAlarmNames& names = CellAlarmNames::Get();
  for (int index = 0; index < kCellAlarmSignalCount; ++index) {
    const std::string* alarm_id = configured_alarm_ids_[static_cast<std::size_t>(index)];
    if (alarm_id == nullptr) continue;
    const int cell = index / kCellAlarmKindCount + 1;
    const int kind = index % kCellAlarmKindCount + 1;
    const std::uint16_t status = record.cell_regs[cell - 1].cell_status;
    const bool state = ((status >> kind) & 1u) != 0;
    // Stepped before the report: while the host handles it, the counter
    // already holds the next number.
    const unsigned short seq = check_seq;
    check_seq = static_cast<std::uint16_t>(seq + 1);
    report(*alarm_id, names.name(index), state, seq);
  }
}

}  // namespace zarvox_plugin
