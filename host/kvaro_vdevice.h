#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <json/value.h>

#include "host/host_api.h"
#include "host/host_observer.h"
#include "host/rule_value.h"
#include "host/vdevice_interface.h"

/// The host's controller a device belongs to; devices only keep a weak link.
class KVARO_HOST_API KvaroController {
 public:
  virtual ~KvaroController() = default;
};

/// A virtual device of the host: reporting, history and default control.
class KVARO_HOST_API KvaroVDevice : public VDeviceInterface {
 public:
  /// Analog-report settings of one signal id.
  struct BAOSetting {
    // Defaulted, so a value-initialised entry (as std::map creates one) is
    // all zero, while a default-initialised one leaves the values alone.
    BAOSetting() = default;
    bool abs_enable = false;         ///< report on an absolute change
    float abs_delta;                 ///< absolute change that triggers a report
    bool pct_enable = false;         ///< report on a change in percent
    float pct_delta;                 ///< change in percent of last_report_value
    bool period_enable = false;      ///< periodic report
    float period_minutes;            ///< report period, from last_report_time
    std::uint32_t last_report_time;  ///< epoch seconds of the last report
    float last_report_value;         ///< value of the last report
  };

  KvaroVDevice();
  ~KvaroVDevice() override;

  virtual void Reset();
  virtual int InitV(KvaroVDevice* parent, unsigned int data_id, const Json::Value& settings);
  virtual int Init(std::weak_ptr<KvaroController> controller, unsigned int data_id,
                   const Json::Value& settings);
  virtual int InitSetting(const Json::Value& settings);
  virtual bool IsSupportDevice(const std::string& model) const;
  virtual std::shared_ptr<KvaroVDevice> GetChildVDevice(unsigned int index);
  virtual std::vector<std::shared_ptr<KvaroVDevice>> GetAllChildVDevices();
  virtual int SendSP(int data_id, const unsigned char* data, unsigned int length, bool flag);
  virtual int SendDelayData(int delay);
  virtual int SendDoData(int channel, char value);
  virtual int ReadDi(int channel);
  virtual int ReadAi(int channel);
  virtual double Get_SP_Value(unsigned int index, const std::string& name);

  int DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                      int& out_len) override;

  int SaveDeviceHistory(const unsigned char* data, unsigned int length);
  bool DoBatchCheckThreshold(const std::vector<rule_value>& rules);
  // The alarm and report calls below may come while the device holds its
  // document mutex (a device's threshold rules read the document under it).
  // Whoever handles them must not call back into that device for its
  // document (GenJsonData, control codes 801 and 803) on the same thread:
  // the device refuses such a call with std::logic_error.
  int CheckThreshold(const std::string& id, const std::string& name, const float& value, int flag);
  int CheckThresholdBool(int level, const std::string& id, const std::string& alarm_id,
                         const std::string& name, const std::string& text, bool state,
                         unsigned short seq);
  int CheckAOReport(const std::string& id, float value);

  /// Where this device's outward calls go; null restores the silent default.
  /// The observer is not owned and must outlive its use by the device.
  void SetHostObserver(HostObserver* observer);
  HostObserver& host_observer() const { return *observer_; }

 protected:
  std::map<std::string, BAOSetting> bao_settings_;    ///< analog-report settings by signal id
  std::uint16_t check_seq_ = 0;                       ///< alarm sequence counter
  boost::posix_time::ptime update_time_;              ///< completion time of the last round
  bool data_ready_ = false;                           ///< a round has completed
  std::vector<rule_value> rule_values_;               ///< host rules of the current round
  bool alarm_changed_ = false;                        ///< an alarm changed this round
  std::map<std::string, int> threshold_level_map_;    ///< host alarm levels by alarm id
  std::map<std::string, float> threshold_value_map_;  ///< host thresholds by alarm id

 private:
  HostObserver* observer_;
  KvaroVDevice* parent_ = nullptr;
  std::weak_ptr<KvaroController> controller_;
};
