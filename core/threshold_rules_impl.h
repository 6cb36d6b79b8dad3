#pragma once

// Threshold rules of alarm schemes 1, 3 and 5. They run with json_mutex_ held
// and read the data document by key; no lookup here adds a document member.

#include <cstdint>
#include <iostream>
#include <string_view>

#include "core/member_text.h"
#include "core/number_text.h"
#include "core/uni_data_device.h"

namespace {

// Derived id of scheme 1: characters 3 and 8 of the signal id replaced.
constexpr std::size_t kDerivedIdMinLength = 9;

// The member named `name`, or null when the document has none. Never adds one.
const Json::Value* FindMember(const Json::Value& document, std::string_view name) {
  return document.find(name.data(), name.data() + name.size());
}

const std::string& TextOr(const std::map<std::string, std::string>& map, const std::string& key) {
  static const std::string kEmpty;
  const auto it = map.find(key);
  return it == map.end() ? kEmpty : it->second;
}

// Scheme 3's comparison of a numeric member with the host's threshold. Both
// are compared as numbers: the document's integer members (the bus voltage)
// must be ordered by value, not by jsoncpp's order of value types.
enum class Comparison { kUpper, kLower, kEqual, kNotEqual, kUnknown };

Comparison ParseComparison(std::string_view word) {
  if (word == "upper") return Comparison::kUpper;
  if (word == "lower") return Comparison::kLower;
  if (word == "equal") return Comparison::kEqual;
  if (word == "notequal") return Comparison::kNotEqual;
  return Comparison::kUnknown;
}

bool Compare(Comparison comparison, double value, double threshold) {
  switch (comparison) {
    case Comparison::kUpper: return value > threshold;
    case Comparison::kLower: return value < threshold;
    case Comparison::kEqual: return value == threshold;
    case Comparison::kNotEqual: return value != threshold;
    case Comparison::kUnknown: break;
  }
  return false;
}

}  // namespace

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::RunScheme1Rule() {
  std::string derived_id;  // reused so long ids cost one allocation per round at most
  for (const auto& [member_name, id_and_name] : ai_map_) {
    const std::string& signal_id = id_and_name.first;
    // A shorter id has no characters to replace; it names no signal we can report.
    if (signal_id.size() < kDerivedIdMinLength) continue;
    derived_id.assign(signal_id);
    derived_id[3] = '6';
    derived_id[8] = '1';
    const Json::Value* member = FindMember(json_data_, member_name);
    // Texts and "AlertArray" have no number to report (asFloat would throw).
    if (member == nullptr || !member->isNumeric()) continue;
    const float value = member->asFloat();
    KvaroVDevice::CheckThreshold(derived_id, id_and_name.second, value, 1);
    CheckAOReport(derived_id, signal_id, value);
  }
}

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::RunScheme3Rule() {
  // One line per "ALARM" entry, thousands a round: each is built in one
  // reused buffer and written whole, the member's text kept in it for the
  // report.
  zarvox_plugin::MemberTextWriter member_writer;
  std::string line;
  std::string alarm_id;
  std::string text;
  for (const auto& [key, value] : alarm_id_map_) {
    const std::string_view data_name = std::string_view(key).substr(0, key.find('_'));
    const std::size_t comma = value.find(',');
    alarm_id.assign(value, 0, comma);
    const std::string_view word = comma == std::string::npos
                                      ? std::string_view(value)
                                      : std::string_view(value).substr(comma + 1);
    // The host's maps are read with inserting lookups, as the settings log line does.
    const int level = this->threshold_level_map_[alarm_id];
    const float threshold = this->threshold_value_map_[alarm_id];
    const Json::Value* member = FindMember(json_data_, data_name);

    line.clear();
    line.append("dataName:").append(data_name).append(" alarmId:").append(alarm_id);
    line.append(" alarmComp:").append(word).append(" level:");
    zarvox_plugin::AppendIntegerText(line, static_cast<long long>(level));
    line.append(" realvalue:");
    const std::size_t member_start = line.size();
    member_writer.Append(line, member != nullptr ? *member : Json::Value::nullSingleton());
    const std::size_t member_length = line.size() - member_start;
    line.append(" vs ");
    zarvox_plugin::AppendStreamFloatText(line, threshold);
    line.push_back('\n');
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();

    if (level == 0) continue;
    const Comparison comparison = ParseComparison(word);
    if (comparison == Comparison::kUnknown) continue;
    if (member == nullptr || !member->isNumeric()) continue;
    const bool state = Compare(comparison, member->asDouble(), static_cast<double>(threshold));
    text.assign(TextOr(alarm_text_map_, alarm_id)).append(line, member_start, member_length);
    KvaroVDevice::CheckThresholdBool(level, alarm_id, alarm_id, TextOr(signal_name_map_, alarm_id),
                                     text, state, 1);
  }
}

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::RunScheme5Rule() {
  CheckSignalThresholdMap(up_threshold_map_, true);
  CheckSignalThresholdMap(up2_threshold_map_, true);
  CheckSignalThresholdMap(low_threshold_map_, false);
  CheckSignalThresholdMap(low2_threshold_map_, false);
}

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::CheckSignalThresholdMap(
    std::map<std::string, SignalThreshold>& thresholds, bool high) {
  std::string value_text;  // both reused from entry to entry
  std::string message;
  for (auto& [member_name, entry] : thresholds) {
    const Json::Value* member = FindMember(json_data_, member_name);
    if (member == nullptr || !member->isNumeric()) continue;
    const float value = member->asFloat();
    const float threshold = std::get<kThresholdValue>(entry);
    const float recover = std::get<kThresholdRecover>(entry);
    bool& active = std::get<kThresholdActive>(entry);
    // Raised at the threshold, held until the value is back past the recover
    // threshold. A NaN compares false both ways, so it changes nothing.
    if (!active)
      active = high ? threshold <= value : threshold >= value;
    else if (high ? recover >= value : recover <= value)
      active = false;
    value_text.clear();
    zarvox_plugin::AppendLexicalFloatText(value_text, value);
    message.clear();
    if (active) {
      message.append("当前值").append(value_text).append(high ? "高于阈值:" : "低于阈值:");
      zarvox_plugin::AppendLexicalFloatText(message, threshold);
    }
    KvaroVDevice::CheckThresholdBool(std::get<kThresholdLevel>(entry), member_name,
                                     std::get<kThresholdAlarmId>(entry), value_text, message,
                                     active, 1);
  }
}

template <class DataT, class ProtocolT, int DataId>
int UniDataDevice<DataT, ProtocolT, DataId>::CheckAOReport(const std::string& template_id,
                                                           const std::string& signal_id,
                                                           float value) {
  auto it = this->bao_settings_.find(signal_id);
  if (it == this->bao_settings_.end()) {
    const auto from = this->bao_settings_.find(template_id);
    if (from == this->bao_settings_.end()) return 0;
    it = this->bao_settings_.emplace(signal_id, from->second).first;
  }
  KvaroVDevice::BAOSetting& s = it->second;
  const float last = s.last_report_value;
  const bool abs_due = s.abs_enable && (value > last + s.abs_delta || value < last - s.abs_delta);
  const bool pct_due = s.pct_enable && (value > last * (s.pct_delta + 100.0f) / 100.0f ||
                                        value < last * (100.0f - s.pct_delta) / 100.0f);
  // Epoch seconds need more than a float's 24 bits; in double they stay exact.
  const bool period_due = s.period_enable && static_cast<double>(clock_.calendar_time()) >
                                                 static_cast<double>(s.last_report_time) +
                                                     static_cast<double>(s.period_minutes) * 60.0;
  if (!abs_due && !pct_due && !period_due) return 0;
  s.last_report_value = value;
  s.last_report_time = static_cast<std::uint32_t>(clock_.calendar_time());
  KvaroVDevice::CheckAOReport(signal_id, value);
  return 1;
}
