#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host_observer.h"

/// One outward call of a device, with the arguments it carried.
struct HostCall {
  std::string op;  ///< "SendSP", "Reset", "CheckThresholdBool", "ModbusRequest", ...
  int data_id = 0;
  std::vector<unsigned char>
      bytes;  ///< record of SendSP / SaveDeviceHistory, request of DeviceIoControl
  bool flag = false;
  int level = 0;  ///< level of CheckThresholdBool, last argument of CheckThreshold
  std::string id, alarm_id, name, text;
  bool state = false;
  unsigned short seq = 0;
  float value = 0.0f;
  std::size_t rule_count = 0;
  int code = 0, in_len = 0, out_size = 0, out_len = 0;
  const void* in = nullptr;
  void* out = nullptr;
  ModbusRequest request;
  // For CheckThresholdBool: whether the two id and the two name arguments
  // were the same objects.
  bool same_id_object = false, same_name_object = false;
};

/// A host that keeps every call in order; tests assert the sequence.
class RecordingObserver : public HostObserver {
 public:
  std::vector<HostCall> calls;
  bool batch_result = false;  ///< what DoBatchCheckThreshold answers
  int ioctl_result = 0;       ///< what the default control handler answers
  /// Runs on every call after it is recorded (a test may throw from it).
  std::function<void(const HostCall&)> on_call;
  /// Answers a Modbus request synchronously when it returns true.
  std::function<bool(const ModbusRequest&)> answer_request;

  std::vector<std::string> Ops() const;
  std::vector<HostCall> Of(const std::string& op) const;
  void Clear() { calls.clear(); }

  void OnSendSP(int data_id, const unsigned char* data, unsigned int length, bool flag) override;
  void OnSaveDeviceHistory(const unsigned char* data, unsigned int length) override;
  void OnCheckThreshold(const std::string& id, const std::string& name, float value,
                        int flag) override;
  void OnCheckThresholdBool(int level, const std::string& id, const std::string& alarm_id,
                            const std::string& name, const std::string& text, bool state,
                            unsigned short seq) override;
  void OnCheckAOReport(const std::string& id, float value) override;
  bool OnDoBatchCheckThreshold(const std::vector<rule_value>& rules) override;
  int OnDeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                        int& out_len) override;
  void OnRefreshStatus() override;
  void OnReset() override;
  void OnOpenPort() override;
  bool OnModbusRequest(const ModbusRequest& request) override;
  void OnModbusRefused(const ModbusRequest& request, const std::string& why) override;
  void OnModbusError(const ModbusRequest& request, const std::string& why) override;

 private:
  void Record(HostCall call);
};
