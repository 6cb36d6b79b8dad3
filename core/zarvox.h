#pragma once

#include <memory>
#include <string>

#include "core/host_contract.h"
#include "core/uni_data_device.h"

/// The battery monitor: 125 group registers and 254 cells polled in twelve
/// Modbus reads per round.
class zarvox : public UniDataDevice<zarvox_Data_t, SPModbus, zarvox_plugin::kZarvoxDataId> {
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

  /// What the document rendering and the cell alarm evaluation keep between
  /// rounds. Each is completed, made and dropped beside the member that uses
  /// it (GenJsonData, RunCheckThreshold), so this header names none of
  /// their types.
  struct DocumentState;
  struct CellAlarmState;
  struct DropState {
    void operator()(DocumentState* state) const;
    void operator()(CellAlarmState* state) const;
  };
  static DocumentState* MakeDocumentState();
  static CellAlarmState* MakeCellAlarmState();

  std::unique_ptr<DocumentState, DropState> document_state_;
  std::unique_ptr<CellAlarmState, DropState> cell_alarm_state_;
};
