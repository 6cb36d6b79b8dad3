#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "host/host_api.h"
#include "host/kvaro_vdevice.h"
#include "host/modbus_link.h"
#include "host/modbus_request.h"

/// Parity of a raw serial frame.
enum EnumParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

/// A device behind a port of the host. The port is a Modbus link; the
/// transactions a device issues wait in a queue until the host's response
/// loop carries them out (SPModbus::ExecutePendingRequests), so a device
/// never recurses into its next request.
class KVARO_HOST_API KvaroSPDevice : public KvaroVDevice {
 public:
  KvaroSPDevice();
  ~KvaroSPDevice() override;

  int Init(std::weak_ptr<KvaroController> controller, unsigned int data_id,
           const Json::Value& settings) override;
  void Reset() override;

  /// Start of a polling round: reopens a port whose link was lost.
  virtual int RefreshStatus();
  virtual int process(unsigned char* data, unsigned int length);
  virtual bool IsProcessing();
  virtual bool IsStalled();
  virtual int SendData(const unsigned char* data, unsigned int length);
  virtual int SendParityData(const unsigned char* data, unsigned int length, EnumParity parity);
  virtual int OpenPort();
  virtual int ClosePort();

  /// Replaces the port's link (closing the old one); null leaves no link.
  void SetLink(std::unique_ptr<ModbusLink> link);
  ModbusLink* link() const { return link_.get(); }
  bool HasPendingRequest() const { return !pending_.empty(); }
  /// Message of the last failed OpenPort or InitSetting, empty when it succeeded.
  const std::string& port_error() const { return port_error_; }

 protected:
  /// Opens the link if it is closed (the host's own reopening, not a
  /// device's OpenPort call); false with port_error() set when it fails.
  bool EnsureLinkOpen();
  void SetPortError(std::string message) { port_error_ = std::move(message); }
  void QueueRequest(ModbusRequest request);
  bool TakePendingRequest(ModbusRequest& request);

  int poll_state_ = 0;           ///< step of the polling round or pending control code
  unsigned char host_flag_ = 0;  ///< host setting, set by the device
  int baud_rate_ = 9600;         ///< serial speed, set by the device

 private:
  std::unique_ptr<ModbusLink> link_;
  std::deque<ModbusRequest> pending_;
  std::string port_error_;
};
