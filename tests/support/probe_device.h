#pragma once

#include <memory>

#include "core/zarvox.h"
#include "host/memory_bank_link.h"
#include "tests/support/recording_observer.h"

/// A zarvox device whose inner members a test can reach.
class ProbeDevice : public zarvox {
 public:
  using zarvox::alarm_changed_;
  using zarvox::alarm_id_map_;
  using zarvox::alarm_text_map_;
  using zarvox::ai_map_;
  using zarvox::b_mode_;
  using zarvox::bao_settings_;
  using zarvox::baud_rate_;
  using zarvox::check_seq_;
  using zarvox::clock_;
  using zarvox::ctrl_expect_;
  using zarvox::ctrl_result_;
  using zarvox::data_id_;
  using zarvox::data_ready_;
  using zarvox::data_record_;
  using zarvox::host_flag_;
  using zarvox::json_data_;
  using zarvox::json_mutex_;
  using zarvox::json_time_;
  using zarvox::low2_threshold_map_;
  using zarvox::low_threshold_map_;
  using zarvox::poll_state_;
  using zarvox::reg_table_;
  using zarvox::rule_values_;
  using zarvox::signal_name_map_;
  using zarvox::threshold_level_map_;
  using zarvox::threshold_value_map_;
  using zarvox::up2_threshold_map_;
  using zarvox::up_threshold_map_;
  using zarvox::update_time_;
  using zarvox::use_controller_db_;
};

/// A probe device wired to a recording host and an in-memory register bank.
struct DeviceRig {
  DeviceRig();

  /// RefreshStatus and the host's response loop until nothing is pending.
  void RunRound();
  /// Sets register `reg` of the bank.
  void SetRegister(int reg, std::uint16_t value) {
    bank->registers[static_cast<std::size_t>(reg)] = value;
  }

  RecordingObserver host;
  ProbeDevice device;
  MemoryBankLink* bank;  ///< owned by the device's port
};

/// Bytes of the device's record.
std::vector<unsigned char> RecordBytes(const zarvox_Data_t& record);
