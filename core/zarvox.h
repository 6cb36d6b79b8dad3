#pragma once

#include <string>
#include <vector>

#include "core/uni_data_device.h"
#include "document/document_renderer.h"

/// Outcome of the last register write (ctrl_result_).
enum : int {
  CTRL_RESULT_PENDING = -1,
  CTRL_RESULT_CONFIRMED = 1,
  CTRL_RESULT_MISMATCH = 3,
};

/// Control codes of DeviceIoControl.
enum : int {
  CTRL_WRITE_REGISTER = 206,
  CTRL_WRITE_REGISTERS = 210,
  CTRL_SIGNAL_CMD_310 = 310,
  CTRL_SIGNAL_CMD_320 = 320,
  CTRL_GET_JSON_TEXT = 801,
  CTRL_GET_JSON_PTR = 803,
};

/// The battery monitor: 125 group registers and 254 cells polled in twelve
/// Modbus reads per round.
class zarvox : public UniDataDevice<zarvox_Data_t, SPModbus, kZarvoxDataId> {
 public:
  zarvox();
  ~zarvox() override;

  double Get_Value(unsigned int index, const std::string& name) const override;
  int DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                      int& out_len) override;
  int InitSetting(const Json::Value& settings) override;
  int RefreshStatus() override;
  int process_payload(tab_type table, unsigned int count) override;
  void RunCheckThreshold() override;
  void GenJsonData() override;

 protected:
  int ctrl_result_ = CTRL_RESULT_PENDING;  ///< outcome of the last register write
  int ctrl_expect_ = -1;                   ///< what the pending write's echo must show

 private:
  void BeginControl(int code);
  int WriteRegister(const void* in, int in_len);
  int WriteRegisters(const void* in, int in_len);
  int SignalCommand(int code, const void* in, int in_len, void* out, int out_size, int& out_len);
  int GetJsonText(void* out, int out_size, int& out_len);
  int GetJsonPointer(void* out, int out_size, int& out_len);
  int ReportWriteOutcome(int code, const void* in, int in_len, void* out, int out_size,
                         int& out_len);

  DocumentRenderer document_renderer_;  ///< keeps the document's members between renderings
  /// Per signal (cell-major), the alarm id configured for it this run; reused
  /// every round so the evaluation allocates nothing.
  std::vector<const std::string*> configured_alarm_ids_;
};
