#pragma once

#include <ostream>
#include <string>

#include "host/host_observer.h"

/// The runner's host side: every alarm and report becomes one line in the
/// log, every stored record replaces the cache file, and a round's outcome
/// is kept for the runner to report.
class RunnerHost : public HostObserver {
 public:
  RunnerHost(std::ostream& log, std::string cache_path);

  void BeginRound();
  bool round_completed() const { return round_completed_; }
  /// The first request failure since BeginRound, empty when there was none.
  const std::string& first_error() const { return first_error_; }
  /// Whether that failure was a request the host refused to send.
  bool first_error_not_sent() const { return first_error_not_sent_; }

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
  std::string cache_path_;
  bool round_completed_ = false;
  std::string first_error_;
  bool first_error_not_sent_ = false;
};
