#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/probe_device.h"

/// True while some thread holds `mutex`. Asked from another thread, so the
/// answer is also sound when the asking thread is the holder.
inline bool HeldElsewhere(std::mutex& mutex) {
  return std::async(std::launch::async,
                    [&mutex] {
                      if (!mutex.try_lock()) return true;
                      mutex.unlock();
                      return false;
                    })
      .get();
}

/// Analog-report settings with every field set: the host's constructor leaves
/// the deltas, the period and the last report uninitialised.
inline KvaroVDevice::BAOSetting ZeroSetting() {
  KvaroVDevice::BAOSetting s;
  s.abs_enable = s.pct_enable = s.period_enable = false;
  s.abs_delta = s.pct_delta = s.period_minutes = s.last_report_value = 0.0f;
  s.last_report_time = 0;
  return s;
}

/// A probe device for round completion tests. Its document generation leaves
/// json_data_ as the test set it, and `trail` lists in order every host call,
/// the document generation and the cell alarm evaluation, each marked
/// " [locked]" when json_mutex_ was held at that moment.
class RoundProbe : public ProbeDevice {
 public:
  RoundProbe() {
    SetHostObserver(&host);
    host.on_call = [this](const HostCall& call) {
      Mark(call.op);
      if (on_call) on_call(call);
    };
  }

  void GenJsonData() override { Mark("GenJsonData"); }
  void RunCheckThreshold() override {
    Mark("RunCheckThreshold");
    seq_at_evaluation = check_seq_;
    changed_at_evaluation = alarm_changed_;
    ProbeDevice::RunCheckThreshold();
  }

  void Mark(const std::string& what) {
    trail.push_back(what + (HeldElsewhere(json_mutex_) ? " [locked]" : ""));
  }

  RecordingObserver host;
  std::vector<std::string> trail;
  /// Runs after a host call is on the trail; a test may throw from it.
  std::function<void(const HostCall&)> on_call;
  unsigned short seq_at_evaluation = 0;  ///< check_seq_ when the evaluation began
  bool changed_at_evaluation = true;     ///< alarm_changed_ when the evaluation began
};
