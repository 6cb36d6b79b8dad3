#pragma once

#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/modbus_request.h"
#include "host/rule_value.h"

/// Receives what a device hands to the host: records, alarms, reports, and
/// the port and Modbus events. The default does nothing; the runner prints,
/// tests record. Every call gets the device's arguments unchanged.
///
/// Re-entry: OnCheckThreshold, OnCheckThresholdBool and OnCheckAOReport can
/// run while the device holds its document mutex. A handler may not fetch
/// that device's document from inside them (GenJsonData, DeviceIoControl
/// 801 or 803 on the same thread): the device throws std::logic_error, which
/// ends the round as any exception from a host call does. Fetch the document
/// after the round instead.
class KVARO_HOST_API HostObserver {
 public:
  virtual ~HostObserver() = default;

  virtual void OnSendSP(int /*data_id*/, const unsigned char* /*data*/, unsigned int /*length*/,
                        bool /*flag*/) {}
  virtual void OnSaveDeviceHistory(const unsigned char* /*data*/, unsigned int /*length*/) {}
  virtual void OnCheckThreshold(const std::string& /*id*/, const std::string& /*name*/,
                                float /*value*/, int /*flag*/) {}
  virtual void OnCheckThresholdBool(int /*level*/, const std::string& /*id*/,
                                    const std::string& /*alarm_id*/, const std::string& /*name*/,
                                    const std::string& /*text*/, bool /*state*/,
                                    unsigned short /*seq*/) {}
  virtual void OnCheckAOReport(const std::string& /*id*/, float /*value*/) {}
  virtual bool OnDoBatchCheckThreshold(const std::vector<rule_value>& /*rules*/) { return false; }
  /// The host's default control handler.
  virtual int OnDeviceIoControl(int /*code*/, const void* /*in*/, int /*in_len*/, void* /*out*/,
                                int /*out_size*/, int& /*out_len*/) {
    return 0;
  }

  virtual void OnRefreshStatus() {}
  virtual void OnReset() {}
  virtual void OnOpenPort() {}
  /// A device queued `request`. Returning true means the observer has
  /// answered it itself (a test delivering a response synchronously), so the
  /// host does not queue it.
  virtual bool OnModbusRequest(const ModbusRequest& /*request*/) { return false; }
  /// The host refused a request before sending it (count out of range).
  virtual void OnModbusRefused(const ModbusRequest& /*request*/, const std::string& /*why*/) {}
  /// A queued request failed on the link.
  virtual void OnModbusError(const ModbusRequest& /*request*/, const std::string& /*why*/) {}
};
