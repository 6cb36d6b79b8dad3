// zarvox::RunCheckThreshold: reports the configured cell alarms in alarm
// scheme 1, through the host's CheckThresholdBool.

#include "alarms/cell_alarm_evaluation.h"
#include "core/zarvox.h"

// Holds the evaluation between runs, so its per-signal vector is reused, and passes each
// configured alarm on to the host.
struct zarvox::CellAlarmState {
  zarvox_plugin::CellAlarmEvaluation evaluation;
};

zarvox::CellAlarmState* zarvox::MakeCellAlarmState() { return new CellAlarmState(); }

// CellAlarmState is complete here, so delete also frees the evaluation's vector.
void zarvox::DropState::operator()(CellAlarmState* state) const { delete state; }

void zarvox::RunCheckThreshold() {
  if (b_mode_ != B_MODE_NORVAL) return;
  // check_seq_ goes by reference, so numbering continues across runs; after 65535 comes 0.
  cell_alarm_state_->evaluation.Run(
      data_record_, alarm_id_map_, check_seq_,
      [this](const std::string& alarm_id, const std::string& name, bool state, unsigned short seq) {
        CheckThresholdBool(zarvox_plugin::kCellAlarmReportLevel, alarm_id, alarm_id, name, name,
                           state, seq);
      });
}
