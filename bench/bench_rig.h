#pragma once

// What the benchmarks and the measuring drivers share: a device with a clock
// that moves on one second per reading, a host that only counts, a register
// bank that alternates between two images, and the configuration the
// default signal map file gives.

#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/zarvox.h"
#include "host/host_observer.h"
#include "host/memory_bank_link.h"

namespace bench {

/// Sends std::cout to a buffer that drops everything while it lives. The
/// plug-in's diagnostic lines are still formatted (that is their cost on
/// the target), only not written.
class QuietStdout {
 public:
  QuietStdout() : saved_(std::cout.rdbuf(&sink_)) {}
  ~QuietStdout() { std::cout.rdbuf(saved_); }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  class Sink : public std::streambuf {
   protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  Sink sink_;
  std::streambuf* saved_;
};

/// A host that does nothing but count what it is handed.
class CountingHost : public HostObserver {
 public:
  void OnSendSP(int, const unsigned char*, unsigned int, bool) override { ++records; }
  void OnCheckThreshold(const std::string&, const std::string&, float, int) override { ++analog; }
  void OnCheckThresholdBool(int, const std::string&, const std::string&, const std::string&,
                            const std::string&, bool state, unsigned short) override {
    ++reports;
    raised += state ? 1 : 0;
  }

  std::uint64_t records = 0;  ///< SendSP calls
  std::uint64_t analog = 0;   ///< CheckThreshold calls
  std::uint64_t reports = 0;  ///< CheckThresholdBool calls
  std::uint64_t raised = 0;   ///< of those, with state true
};

/// A zarvox device whose members the benchmarks reach, on a clock that
/// advances one second per reading, so every round completes in a new
/// second and renders the document.
class BenchDevice : public zarvox {
 public:
  BenchDevice();

  using zarvox::ai_map_;
  using zarvox::alarm_id_map_;
  using zarvox::b_mode_;
  using zarvox::check_seq_;
  using zarvox::data_record_;
  using zarvox::json_data_;
  using zarvox::update_time_;
  using zarvox::up_threshold_map_;
  using zarvox::low_threshold_map_;
};

constexpr unsigned int kBenchDataId = 5156;

/// Register values of a working battery group; `variant` 0 and 1 differ in
/// every register the document shows and in every alarm flag, so rounds
/// that alternate them change every value of the document (the dearest
/// steady state).
void FillRegisters(std::vector<std::uint16_t>& registers, int variant);

/// The record a round over FillRegisters(variant) leaves, with a time stamp.
zarvox_Data_t RecordOf(int variant);

/// Puts `record` into the device under a new update time and renders the
/// document from it: a device whose document is full.
void RenderFrom(BenchDevice& device, const zarvox_Data_t& record);
/// Moves the device's update time on one second, so the next GenJsonData renders.
void NextSecond(BenchDevice& device);

/// Directory holding ini/zarvox.yaml, the default signal map file.
std::string YamlRoot();
/// A directory holding ini/zarvox.ini: the default signal map file's
/// entries in INI form (written once per process).
std::string IniRoot();

/// Device settings selecting `scheme`; scheme 5 also carries the per-signal
/// thresholds of SchemeFiveItems().
Json::Value SettingsFor(int scheme);
/// Number of scheme 5 threshold items SettingsFor(5) carries.
int SchemeFiveItems();

/// Init and InitSetting as the host makes them, with the signal map file
/// searched from `root`. Returns InitSetting's result.
int Configure(BenchDevice& device, int scheme, const std::string& root);

/// One device wired to a counting host and a register bank, configured for
/// `scheme` from the default signal map file.
class Rig {
 public:
  explicit Rig(int scheme, const std::string& root = YamlRoot());
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  /// One polling round through the host's response loop; the bank then
  /// switches to the other image for the next round.
  void Round();
  /// From now on every round reads the same registers (only the time moves).
  void HoldRegisters() { other_ = bank->registers; }

  CountingHost host;
  BenchDevice device;
  MemoryBankLink* bank;  ///< owned by the device's port

 private:
  std::vector<std::uint16_t> other_;  ///< the image the next round but one reads
};

}  // namespace bench
