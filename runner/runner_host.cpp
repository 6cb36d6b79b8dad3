/*
 * Turns the device's callbacks into log lines and into state that the runner reads after a round.
 * BeginRound has to come before each round or write, since errors and completion stay set until
 * then. Alarm states persist across rounds, so an alarm that stays active is logged as a change
 * only once.
 */
#include "runner/runner_host.h"

#include <utility>

#include "runner/cache_file.h"

RunnerHost::RunnerHost(std::ostream& log, LogDetail detail, std::string cache_path)
    : log_(log), detail_(detail), cache_path_(std::move(cache_path)) {}

void RunnerHost::BeginRound() {
  round_completed_ = false;
  first_error_.clear();
  first_error_not_sent_ = false;
  cache_error_.clear();
}

void RunnerHost::OnSendSP(int data_id, const unsigned char*, unsigned int length, bool) {
  if (detail_ != LogDetail::kEveryReport) return;
  log_ << "record sent: data id " << data_id << ", " << length << " bytes" << std::endl;
}

void RunnerHost::OnSaveDeviceHistory(const unsigned char* data, unsigned int length) {
  // A stored record is what completes a round. The flag is set before the cache is tried, so a
  // failed cache write leaves the round completed.
  round_completed_ = true;
  if (cache_path_.empty()) return;
  std::string error;
  if (!ReplaceFileAtomically(cache_path_, data, length, error)) {
    log_ << "cache not written: " << error << std::endl;
    cache_error_ = error;
  }
}

void RunnerHost::OnCheckThreshold(const std::string& id, const std::string& name, float value,
                                  int flag) {
  if (detail_ != LogDetail::kEveryReport) return;
  log_ << "threshold: id " << id << ", " << name << " = " << value << ", flag " << flag
       << std::endl;
}

void RunnerHost::OnCheckThresholdBool(int level, const std::string& id, const std::string&,
                                      const std::string& name, const std::string&, bool state,
                                      unsigned short seq) {
  // An id not seen before is inserted as false, so a first report of normal is no change and a
  // first active one is.
  bool& active = alarm_states_[id];
  const bool changed = active != state;
  // Reports of true, true, false for one new id add 1, 0 and -1, so repeated reports do not count
  // an alarm twice.
  active_alarms_ += changed ? (state ? 1 : -1) : 0;
  active = state;
  if (!changed && detail_ != LogDetail::kEveryReport) return;
  log_ << "alarm " << seq << ": " << name << " [" << id << "] level " << level << " "
       << (state ? "ACTIVE" : "normal") << std::endl;
}

void RunnerHost::OnCheckAOReport(const std::string& id, float value) {
  if (detail_ != LogDetail::kEveryReport) return;
  log_ << "report: id " << id << " = " << value << std::endl;
}

bool RunnerHost::OnDoBatchCheckThreshold(const std::vector<rule_value>& rules) {
  if (!rules.empty() && detail_ == LogDetail::kEveryReport) {
    log_ << "rules: " << rules.size() << " to check" << std::endl;
  }
  return false;
}

void RunnerHost::OnModbusRefused(const ModbusRequest& request, const std::string& why) {
  log_ << "modbus request refused: " << request.Describe() << ": " << why << std::endl;
  // Later failures are logged but do not replace the first, so the text and the flag describe the
  // same request.
  if (first_error_.empty()) {
    first_error_ = request.Describe() + " refused: " + why;
    first_error_not_sent_ = true;
  }
}

void RunnerHost::OnModbusError(const ModbusRequest&, const std::string& why) {
  log_ << "modbus error: " << why << std::endl;
  // The flag first_error_not_sent_ stays false here, which is how the runner tells this failure
  // from a refusal.
  if (first_error_.empty()) first_error_ = why;
}
