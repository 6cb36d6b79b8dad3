#pragma once

#include <cstdint>

#include "host/host_api.h"
#include "host/kvaro_sp_device.h"

/// The host's Modbus master for one device. Devices queue requests with the
/// modbus_* calls; the host's response loop carries each out over the port's
/// link, puts the reply words into reg_table_ and calls process_payload once
/// per request (on_error when the request failed).
class KVARO_HOST_API SPModbus : public KvaroSPDevice {
 public:
  /// Which register table a reply came from.
  enum tab_type { TAB_HOLDING_REGISTERS = 3, TAB_INPUT_REGISTERS = 4 };

  static constexpr int kRegTableWords = kModbusMaxReadRegisters;

  SPModbus();
  ~SPModbus() override;

  /// Takes the link settings (member "link"); without one the current link
  /// stays. 0 when usable, nonzero with a message in port_error() otherwise.
  int InitSetting(const Json::Value& settings) override;
  int process(unsigned char* data, unsigned int length) override;

  virtual int process_payload(tab_type table, unsigned int count) = 0;
  /// The host reports a failed request.
  virtual int on_error();

  /// Queue a read of holding registers; -1 when the count is out of range.
  int modbus_read_registers(int start, int count);
  int modbus_write_register(int address, int value);
  /// `values` are copied during the call.
  int modbus_write_registers(int start, int count, const unsigned short* values);

  /// The host's response loop: carries out queued requests one after the
  /// other until none is left (process_payload may queue the next one).
  /// Returns how many failed.
  int ExecutePendingRequests();
  /// Puts `words` into reg_table_ and hands them to process_payload, as a
  /// reply arriving now.
  int DeliverResponse(const std::uint16_t* words, int count);

 protected:
  unsigned short reg_table_[kRegTableWords] = {};  ///< words of the last reply

 private:
  int Submit(ModbusRequest request);
};
