#pragma once

#include <map>
#include <ostream>
#include <string>

#include "host/host_observer.h"

/// What the log holds of the device's reports.
enum class LogDetail {
  kChanges,      ///< an alarm's line when its state changes; request failures
  kEveryReport,  ///< every alarm report, value report and record as well
};

/// The runner's host side: alarms and reports become lines in the log, every
/// stored record replaces the cache file, and a round's outcome and the
/// alarms now active are kept for the runner to report.
class RunnerHost : public HostObserver {
 public:
  RunnerHost(std::ostream& log, LogDetail detail, std::string cache_path);

  void BeginRound();
  bool round_completed() const { return round_completed_; }
  /// The first request failure since BeginRound, empty when there was none.
  const std::string& first_error() const { return first_error_; }
  /// Whether that failure was a request the host refused to send.
  bool first_error_not_sent() const { return first_error_not_sent_; }
  /// Why the cache file was not replaced since BeginRound, empty when it was.
  const std::string& cache_error() const { return cache_error_; }
  /// Alarms whose last report was active (an alarm not reported yet is normal).
  int active_alarms() const { return active_alarms_; }

  void OnSendSP(int data_id, const unsigned char* data, unsigned int length, bool flag) override;
  void OnSaveDeviceHistory(const unsigned char* data, unsigned int length) override;
  void OnCheckThreshold(const std::string& id, const std::string& name, float value,
                        int flag) override;
  void OnCheckThresholdBool(int level, const std::string& id, const std::string& alarm_id,
                            const std::string& name, const std::string& text, bool state,
                            unsigned short seq) override;
  void OnCheckAOReport(const std::string& id, float value) override;
  bool OnDoBatchCheckThreshold(const std::vector<rule_value>& rules) override;
  void OnModbusRefused(const ModbusRequest& request, const std::string& why) override;
  void OnModbusError(const ModbusRequest& request, const std::string& why) override;

 private:
  std::ostream& log_;
  LogDetail detail_;
  std::string cache_path_;
  std::map<std::string, bool> alarm_states_;  ///< by id: active
  int active_alarms_ = 0;
  bool round_completed_ = false;
  std::string first_error_;
  bool first_error_not_sent_ = false;
  std::string cache_error_;
};
