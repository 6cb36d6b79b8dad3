/*
 * Turns host callbacks into a log that tests can read back. Each handler copies its arguments into
 * a fresh HostCall and passes it to Record, which appends it to calls and then runs the on_call
 * hook. Handlers that return a value read batch_result, ioctl_result or answer_request after
 * recording, so a hook can still change the answer to the call it is watching. Ops and Of return
 * copies in call order, which stay valid after Clear.
 */
#include "tests/support/recording_observer.h"

std::vector<std::string> RecordingObserver::Ops() const {
  std::vector<std::string> ops;
  for (const auto& c : calls) ops.push_back(c.op);
  return ops;
}

std::vector<HostCall> RecordingObserver::Of(const std::string& op) const {
  std::vector<HostCall> out;
  for (const auto& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

// The hook gets a reference into calls, so a hook that clears the log or triggers another recorded
// call may leave that reference dangling. If it throws, the entry stays in the log and the
// exception leaves through the handler, before any answer is returned.
void RecordingObserver::Record(HostCall call) {
  calls.push_back(std::move(call));
  if (on_call) on_call(calls.back());
}

void RecordingObserver::OnSendSP(int data_id, const unsigned char* data, unsigned int length,
                                 bool flag) {
  HostCall c;
  c.op = "SendSP";
  c.data_id = data_id;
  c.bytes.assign(data, data + length);
  c.flag = flag;
  Record(std::move(c));
}

void RecordingObserver::OnSaveDeviceHistory(const unsigned char* data, unsigned int length) {
  HostCall c;
  c.op = "SaveDeviceHistory";
  c.bytes.assign(data, data + length);
  Record(std::move(c));
}

void RecordingObserver::OnCheckThreshold(const std::string& id, const std::string& name,
                                         float value, int flag) {
  HostCall c;
  c.op = "CheckThreshold";
  c.id = id;
  c.name = name;
  c.value = value;
  c.level = flag;
  Record(std::move(c));
}

void RecordingObserver::OnCheckThresholdBool(int level, const std::string& id,
                                             const std::string& alarm_id, const std::string& name,
                                             const std::string& text, bool state,
                                             unsigned short seq) {
  HostCall c;
  c.op = "CheckThresholdBool";
  c.level = level;
  c.id = id;
  c.alarm_id = alarm_id;
  c.name = name;
  c.text = text;
  c.state = state;
  c.seq = seq;
  // The fields above are copies with addresses of their own, so whether the caller passed one
  // object twice can be seen only here, on the references.
  c.same_id_object = &id == &alarm_id;
  c.same_name_object = &name == &text;
  Record(std::move(c));
}

void RecordingObserver::OnCheckAOReport(const std::string& id, float value) {
  HostCall c;
  c.op = "CheckAOReport";
  c.id = id;
  c.value = value;
  Record(std::move(c));
}

bool RecordingObserver::OnDoBatchCheckThreshold(const std::vector<rule_value>& rules) {
  HostCall c;
  c.op = "DoBatchCheckThreshold";
  c.rule_count = rules.size();
  Record(std::move(c));
  return batch_result;
}

int RecordingObserver::OnDeviceIoControl(int code, const void* in, int in_len, void* out,
                                         int out_size, int& out_len) {
  HostCall c;
  c.op = "DeviceIoControl";
  c.code = code;
  c.in = in;
  c.in_len = in_len;
  // A negative length would put the end of the range before its start. The raw pointer and length
  // are kept above even when no bytes are copied.
  if (in != nullptr && in_len > 0)
    c.bytes.assign(static_cast<const unsigned char*>(in),
                   static_cast<const unsigned char*>(in) + in_len);
  c.out = out;
  c.out_size = out_size;
  // This is the value on entry; the handler writes neither out_len nor the out buffer.
  c.out_len = out_len;
  Record(std::move(c));
  return ioctl_result;
}

namespace {
HostCall Named(const char* op) {
  HostCall c;
  c.op = op;
  return c;
}
}  // namespace

void RecordingObserver::OnRefreshStatus() { Record(Named("RefreshStatus")); }
void RecordingObserver::OnReset() { Record(Named("Reset")); }
void RecordingObserver::OnOpenPort() { Record(Named("OpenPort")); }

bool RecordingObserver::OnModbusRequest(const ModbusRequest& request) {
  HostCall c;
  c.op = "ModbusRequest";
  c.request = request;
  Record(std::move(c));
  // An empty std::function would throw when called, so without an answerer the result is false.
  return answer_request && answer_request(request);
}

void RecordingObserver::OnModbusRefused(const ModbusRequest& request, const std::string& why) {
  HostCall c;
  c.op = "ModbusRefused";
  c.request = request;
  c.text = why;
  Record(std::move(c));
}

void RecordingObserver::OnModbusError(const ModbusRequest& request, const std::string& why) {
  HostCall c;
  c.op = "ModbusError";
  c.request = request;
  c.text = why;
  Record(std::move(c));
}
