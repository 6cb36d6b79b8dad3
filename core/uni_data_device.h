#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <boost/date_time/posix_time/ptime.hpp>
#include <json/value.h>

#include "core/alarm_schemes.h"
#include "core/device_clock.h"
#include "core/host_contract.h"
#include "core/signal_map_file.h"
#include "core/signal_threshold.h"
#include "core/zarvox_data.h"
#include "host/sp_modbus.h"

/// The plug-in's framework layer between the host's protocol class and the
/// device class: the data record, the configuration maps, the data document
/// with its mutex, and round completion with the alarm schemes' rules.
///
/// Its members are defined across core/ (one *_impl.h per concern) and
/// instantiated in uni_data_device.cpp alone, for the one record type the
/// plug-in uses.
template <class DataT, class ProtocolT, int DataId>
class UniDataDevice : public ProtocolT {
 public:
  using VDeviceInterface::LoadFromCache;

  UniDataDevice();
  ~UniDataDevice() override;

  /// Takes a cached record of exactly sizeof(DataT) bytes and completes a round with it.
  int LoadFromCache(const unsigned char* data, int length) override;
  void RoundDone() override;
  int InitSetting(const Json::Value& settings) override;

  virtual void RunCheckThreshold() {}
  virtual void GenJsonData() {}

  /// Scheme 5 rule for one threshold map; `high` is the direction.
  void CheckSignalThresholdMap(std::map<std::string, SignalThreshold>& thresholds, bool high);
  /// Scheme 1 analog-change report; 1 when a report went out.
  int CheckAOReport(const std::string& template_id, const std::string& signal_id, float value);

 protected:
  DataT data_record_;                                   ///< image of the monitor
  int b_mode_;                                          ///< alarm scheme
  std::map<std::string, std::string> alarm_text_map_;   ///< scheme 3: alarm id -> text
  std::map<std::string, std::string> signal_name_map_;  ///< scheme 3: alarm id -> signal name
  zarvox_plugin::AlarmIdMap alarm_id_map_;              ///< "ALARM" section
  std::map<std::string, SignalThreshold> up_threshold_map_;
  std::map<std::string, SignalThreshold> up2_threshold_map_;
  std::map<std::string, SignalThreshold> low_threshold_map_;
  std::map<std::string, SignalThreshold> low2_threshold_map_;
  boost::posix_time::ptime json_time_;  ///< update_time_ last rendered
  std::mutex json_mutex_;               ///< guards json_data_
  /// The thread that holds json_mutex_ (none when free); taken only through DocumentLock.
  std::atomic<std::thread::id> json_mutex_holder_{std::thread::id()};
  Json::Value json_data_;             ///< the data document
  zarvox_plugin::AiMap ai_map_;       ///< "AI": member -> (id, name)
  zarvox_plugin::DeviceClock clock_;  ///< where time comes from

 private:
  void RunScheme1Rule();
  void RunScheme3Rule();
  void RunScheme5Rule();
  void RunRuleOnDocument(void (UniDataDevice::*rule)());
  void LoadSignalMapFile(const std::string& path);
  void ReadScheme3Items(const Json::Value& settings);
  void ReadScheme5Items(const Json::Value& settings);
};

extern template class UniDataDevice<zarvox_Data_t, SPModbus, zarvox_plugin::kZarvoxDataId>;
