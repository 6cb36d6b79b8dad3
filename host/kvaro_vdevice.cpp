/*
 * Passes a device's reports, alarms, history and default control calls to one observer, and gives
 * neutral answers for whatever a device kind does not override. The observer pointer is never
 * null, because the constructor and SetHostObserver both fall back to a shared silent one, so the
 * calls forward without a check. Control and batch threshold calls return the observer's answer,
 * while the other forwarding calls return 0.
 */
#include "host/kvaro_vdevice.h"

namespace {
// Built on first use, so a device constructed during static initialisation can already point at
// it. It holds no state, which lets all devices share it.
HostObserver& SilentObserver() {
  static HostObserver silent;
  return silent;
}
}  // namespace

KvaroVDevice::KvaroVDevice() : observer_(&SilentObserver()) {}
KvaroVDevice::~KvaroVDevice() = default;

void KvaroVDevice::SetHostObserver(HostObserver* observer) {
  observer_ = observer ? observer : &SilentObserver();
}

void KvaroVDevice::Reset() {}

// Keeps only the raw parent pointer, which does not extend the parent's life. The settings are
// ignored at this level.
int KvaroVDevice::InitV(KvaroVDevice* parent, unsigned int data_id, const Json::Value&) {
  parent_ = parent;
  data_id_ = data_id;
  return 0;
}

int KvaroVDevice::Init(std::weak_ptr<KvaroController> controller, unsigned int data_id,
                       const Json::Value&) {
  controller_ = std::move(controller);
  data_id_ = data_id;
  return 0;
}

int KvaroVDevice::InitSetting(const Json::Value&) { return 0; }

// The whole model name must match, including case.
bool KvaroVDevice::IsSupportDevice(const std::string& model) const { return model == model_; }

std::shared_ptr<KvaroVDevice> KvaroVDevice::GetChildVDevice(unsigned int) { return {}; }

std::vector<std::shared_ptr<KvaroVDevice>> KvaroVDevice::GetAllChildVDevices() { return {}; }

int KvaroVDevice::SendSP(int data_id, const unsigned char* data, unsigned int length, bool flag) {
  observer_->OnSendSP(data_id, data, length, flag);
  return 0;
}

// Relays, digital and analog channels belong to other device kinds.
int KvaroVDevice::SendDelayData(int) { return 0; }
int KvaroVDevice::SendDoData(int, char) { return 0; }
int KvaroVDevice::ReadDi(int) { return 0; }
int KvaroVDevice::ReadAi(int) { return 0; }
double KvaroVDevice::Get_SP_Value(unsigned int, const std::string&) { return 0.0; }

// With the silent observer the result is 0 and out_len keeps whatever the caller put there, so set
// it before the call.
int KvaroVDevice::DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                                  int& out_len) {
  return observer_->OnDeviceIoControl(code, in, in_len, out, out_size, out_len);
}

int KvaroVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int length) {
  observer_->OnSaveDeviceHistory(data, length);
  return 0;
}

bool KvaroVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& rules) {
  return observer_->OnDoBatchCheckThreshold(rules);
}

int KvaroVDevice::CheckThreshold(const std::string& id, const std::string& name, const float& value,
                                 int flag) {
  observer_->OnCheckThreshold(id, name, value, flag);
  return 0;
}

int KvaroVDevice::CheckThresholdBool(int level, const std::string& id, const std::string& alarm_id,
                                     const std::string& name, const std::string& text, bool state,
                                     unsigned short seq) {
  observer_->OnCheckThresholdBool(level, id, alarm_id, name, text, state, seq);
  return 0;
}

int KvaroVDevice::CheckAOReport(const std::string& id, float value) {
  observer_->OnCheckAOReport(id, value);
  return 0;
}
