#include "document/document_renderer.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/cell_signal_names.h"
#include "document/cell_value_keys.h"
#include "document/document_values.h"

namespace zarvox_plugin {
namespace {

constexpr int kGroupMemberCount = 15;
constexpr int kRootValueCount =
    kGroupMemberCount + kCellCount * (kCellValueCount + kCellAlarmKindCount) + 1;  // 4334

// Aligned so that the strlen jsoncpp makes of a text it holds without a
// copy never takes the slow path of a read across a page end.
alignas(32) const char kAlarmText[] = "告警";
alignas(32) const char kNormalText[] = "正常";
const char kAlertArrayKey[] = "AlertArray";
const char kUpdateTimeKey[] = "更新时间";

struct GroupReal {
  const char* key;
  int reg;
  float divisor;  // 1 where the register is taken as it is
};
constexpr const char* kBusVoltageKey = "1组设备-母线电压";
constexpr int kBusVoltageHigh = 69;
constexpr int kBusVoltageLow = 70;
// The group members after the ambient temperature and the bus voltage.
constexpr std::array<GroupReal, kGroupMemberCount - 2> kGroupReals = {{
    {"1组设备-母线电流", 71, 100.0f},
    {"1组设备-SOC", 72, 1.0f},
    {"1组设备-剩余时间", 73, 10.0f},
    {"1组设备-故障数", 74, 1.0f},
    {"1组设备-告警数", 75, 1.0f},
    {"1组设备-标称容量", 84, 1.0f},
    {"1组设备-核容容量", 85, 1.0f},
    {"1组设备-剩余容量", 86, 1.0f},
    {"1组设备-霍尔传感器", 87, 1.0f},
    {"1组设备-电流模式", 88, 1.0f},
    {"1组设备-总电池节数", 89, 1.0f},
    {"1组设备-在线电池节数", 90, 1.0f},
    {"1组设备-离线电池节数", 91, 1.0f},
}};
constexpr GroupReal kAmbientTemperature = {"环境温度", 60, 1.0f};

/// Walks the document's values in writing order and hands each, with its
/// key, to `out`: the one place that says what the document holds.
template <class Writer>
void WriteDocument(const zarvox_Data_t& record, Writer& out) {
  out.Real(kAmbientTemperature.key,
           ScaledReal(GroupRegister(record, kAmbientTemperature.reg), 1.0f));
  out.Int(kBusVoltageKey, BusVoltage(GroupRegister(record, kBusVoltageHigh),
                                     GroupRegister(record, kBusVoltageLow)));
  for (const GroupReal& member : kGroupReals)
    out.Real(member.key, ScaledReal(GroupRegister(record, member.reg), member.divisor));

  const CellValueKeys& value_keys = CellValueKeys::Get();
  const CellAlarmNames& alarm_keys = CellAlarmNames::Get();
  for (int cell = 1; cell <= kCellCount; ++cell) {
    const CellRegisters& regs = record.cell_regs[cell - 1];
    const std::uint16_t status = regs.cell_status;
    out.Real(value_keys.key(cell, 0), ScaledReal(regs.cell_resistance, 1000.0f));
    out.Real(value_keys.key(cell, 1), ScaledReal(regs.cell_temperature, 100.0f));
    out.Real(value_keys.key(cell, 2), ScaledReal(regs.cell_voltage, 1000.0f));
    out.Real(value_keys.key(cell, 3), ScaledReal(regs.cell_soh, 1.0f));
    out.Real(value_keys.key(cell, 4), ScaledReal(status, 1.0f));
    out.Int(value_keys.key(cell, 5), status & 1);
    for (int kind = 1; kind <= kCellAlarmKindCount; ++kind)
      out.Alarm(alarm_keys.name(CellAlarmIndex(cell, kind)), ((status >> kind) & 1) != 0);
  }

  char text[kUpdateTimeTextMax];
  const std::size_t length = FormatUpdateTime(record.time_stamp, text);
  out.Text(kUpdateTimeKey, text, text + length);
}

Json::Value AlarmText(bool active) {
  return Json::Value(Json::StaticString(active ? kAlarmText : kNormalText));
}

// A member created under a static key keeps the pointer instead of a copy of
// the text. Every key is a literal or an entry of the process-wide key
// tables, which live as long as the library, as the literals and the alarm
// texts do.
Json::StaticString StaticKey(const char* key) { return Json::StaticString(key); }
Json::StaticString StaticKey(const std::string& key) { return Json::StaticString(key.c_str()); }
// A temporary's text would be gone before the document is read.
Json::StaticString StaticKey(std::string&& key) = delete;

/// Creates or replaces every member through operator[] and keeps its address.
struct ByNameWriter {
  Json::Value& document;
  std::vector<Json::Value*>& root;
  std::vector<Json::Value*>& alert;
  Json::Value*& alert_array;

  // Keys are forwarded as they were given, so that a temporary meets the
  // deleted StaticKey overload instead of binding to a const reference.
  template <class Key>
  Json::Value& Put(Key&& key, Json::Value value) {
    Json::Value& member = document[StaticKey(std::forward<Key>(key))];
    member = std::move(value);
    root.push_back(&member);
    return member;
  }
  template <class Key>
  void Real(Key&& key, double value) {
    Put(std::forward<Key>(key), value);
  }
  template <class Key>
  void Int(Key&& key, int value) {
    Put(std::forward<Key>(key), value);
  }
  void Alarm(std::string&& key, bool active) = delete;
  void Alarm(const std::string& key, bool active) {
    Put(key, AlarmText(active));
    // Resolved at the first alarm, so a new document gets "AlertArray" right
    // after the first cell's first alarm text.
    if (alert_array == nullptr) alert_array = &document[StaticKey(kAlertArrayKey)];
    Json::Value& flag = (*alert_array)[StaticKey(key)];
    flag = active;
    alert.push_back(&flag);
  }
  void Text(const char* key, const char* begin, const char* end) {
    Put(key, Json::Value(begin, end));
  }
};

// Replaces a kept member's value in place. Swapping the payload alone skips
// the comment and offset bookkeeping of a full assignment; the document's
// members carry neither, so the result is the same.
void Replace(Json::Value& member, Json::Value value) { member.swapPayload(value); }

// Assigns through the kept addresses. A member that already holds the new
// value with the new type is left alone: comparing is several times cheaper
// than assigning, and most registers do not change between two rounds. The
// comparison is against the document itself, so a member changed by another
// holder of the document is still put right.
struct KeptWriter {
  Json::Value* const* root;
  Json::Value* const* alert;

  template <class Key>
  void Real(const Key&, double value) {
    Json::Value& member = **root++;
    if (member.type() != Json::realValue || member.asDouble() != value) Replace(member, value);
  }
  template <class Key>
  void Int(const Key&, int value) {
    Json::Value& member = **root++;
    if (member.type() != Json::intValue || member.asInt() != value) Replace(member, value);
  }
  void Alarm(const std::string&, bool active) {
    // The texts are held without a copy, so the text pointer tells them apart.
    Json::Value& text = **root++;
    const char* wanted = active ? kAlarmText : kNormalText;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!text.getString(&begin, &end) || begin != wanted) Replace(text, AlarmText(active));
    Json::Value& flag = **alert++;
    if (flag.type() != Json::booleanValue || flag.asBool() != active) Replace(flag, active);
  }
  void Text(const char*, const char* begin, const char* end) {
    Json::Value& member = **root++;
    const char* old_begin = nullptr;
    const char* old_end = nullptr;
    const auto length = static_cast<std::size_t>(end - begin);
    if (!member.getString(&old_begin, &old_end) ||
        static_cast<std::size_t>(old_end - old_begin) != length ||
        std::memcmp(old_begin, begin, length) != 0)
      Replace(member, Json::Value(begin, end));
  }
};

bool SameMembers(const Json::Value& object, const std::vector<const Json::Value*>& members) {
  if (!object.isObject() || object.size() != members.size()) return false;
  // Counted rather than compared with end(): the sizes are equal.
  auto it = object.begin();
  for (const Json::Value* kept : members) {
    if (&*it != kept) return false;
    ++it;
  }
  return true;
}

void ListMembers(const Json::Value& object, std::vector<const Json::Value*>& members) {
  members.clear();
  for (auto it = object.begin(), end = object.end(); it != end; ++it) members.push_back(&*it);
}

}  // namespace

DocumentRenderer::DocumentRenderer() {
  root_values_.reserve(kRootValueCount);
  alert_values_.reserve(kCellAlarmSignalCount);
  root_members_.reserve(kRootValueCount + 1);
  alert_members_.reserve(kCellAlarmSignalCount);
}

void DocumentRenderer::Render(const zarvox_Data_t& record, Json::Value& document) {
  if (kept_ && ShapeUnchanged(document))
    RenderKept(record);
  else
    RenderByName(record, document);
}

void DocumentRenderer::RenderByName(const zarvox_Data_t& record, Json::Value& document) {
  // Stays false if a write throws, so the next rendering goes by name again.
  kept_ = false;
  root_values_.clear();
  alert_values_.clear();
  alert_array_ = nullptr;
  ByNameWriter writer{document, root_values_, alert_values_, alert_array_};
  WriteDocument(record, writer);
  KeepShape(document);
  kept_ = true;
}

void DocumentRenderer::RenderKept(const zarvox_Data_t& record) {
  KeptWriter writer{root_values_.data(), alert_values_.data()};
  WriteDocument(record, writer);
}

bool DocumentRenderer::ShapeUnchanged(const Json::Value& document) const {
  // The root's members are checked first: only then is the kept
  // "AlertArray" address known to be live.
  return SameMembers(document, root_members_) && SameMembers(*alert_array_, alert_members_);
}

void DocumentRenderer::KeepShape(const Json::Value& document) {
  ListMembers(document, root_members_);
  ListMembers(*alert_array_, alert_members_);
}

}  // namespace zarvox_plugin
