/*
 * Turns the "link" object of a device's settings into an RTU or TCP link that is configured but
 * not yet opened. One LinkReader serves the whole object: it reads "type" first, then the chosen
 * maker reads its own keys, and NoOthers finally refuses whatever is left. The first failure stops
 * the reading, and its message is handed to the caller.
 */
#include "host/link_factory.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <set>

#include "host/rtu_link.h"
#include "host/tcp_link.h"

namespace {

// Reads the members of the "link" object, naming the first bad one.
class LinkReader {
 public:
  // Keeps a reference, so the JSON object must outlive the reader.
  explicit LinkReader(const Json::Value& link) : link_(link) {}

  // The key is recorded before any check, so NoOthers knows it. An absent optional key succeeds
  // and leaves out alone, which is how the caller's default survives.
  bool Text(const char* key, bool required, std::string& out) {
    seen_.insert(key);
    if (!link_.isMember(key)) return !required || Bad(key, "missing");
    const Json::Value& v = link_[key];
    if (!v.isString() || v.asString().empty()) return Bad(key, "must be a non-empty text");
    out = v.asString();
    return true;
  }

  // The isInt test comes before asInt, which throws on a number too large for an int. A whole
  // number written as 5.0 is accepted.
  bool Int(const char* key, int low, int high, int& out) {
    seen_.insert(key);
    if (!link_.isMember(key)) return true;
    const Json::Value& v = link_[key];
    if (!v.isIntegral() || !v.isInt() || v.asInt() < low || v.asInt() > high) {
      return Bad(key, "must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high));
    }
    out = v.asInt();
    return true;
  }

  /// A member that is present but not among those read.
  bool NoOthers() {
    // Must run after all reads, since it knows only the keys they recorded. A misspelt "buad" is
    // refused here instead of silently leaving the default speed.
    for (const std::string& key : link_.getMemberNames()) {
      if (seen_.count(key) == 0) return Bad(key, "unknown setting");
    }
    return true;
  }

  // Returns false so that a check can report and fail in one expression.
  bool Bad(const std::string& key, const std::string& why) {
    error = "link." + key + ": " + why;
    return false;
  }

  std::string error;

 private:
  const Json::Value& link_;
  std::set<std::string> seen_;
};

// The speeds the serial driver knows; libmodbus quietly falls back to 9600
// for any other.
constexpr std::initializer_list<int> kBaudRates = {
    110,    300,    600,    1200,   2400,   4800,   9600,    19200,   38400,   57600,
    115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000};

constexpr int kMaxTimeoutMs = 60000;

bool MakeRtu(LinkReader& r, std::unique_ptr<ModbusLink>& link) {
  RtuSettings s;
  std::string parity = "N";
  if (!r.Text("device", true, s.device) || !r.Int("baud", 1, INT_MAX, s.baud) ||
      !r.Text("parity", false, parity) || !r.Int("data_bits", 5, 8, s.data_bits) ||
      !r.Int("stop_bits", 1, 2, s.stop_bits) || !r.Int("slave", 1, 247, s.slave) ||
      !r.Int("timeout_ms", 1, kMaxTimeoutMs, s.timeout_ms) || !r.NoOthers()) {
    return false;
  }
  // The range check above only demands a positive number: 14400 passes it and is refused here.
  if (std::find(kBaudRates.begin(), kBaudRates.end(), s.baud) == kBaudRates.end()) {
    return r.Bad("baud", "not a serial speed (" + std::to_string(s.baud) + ")");
  }
  if (parity != "N" && parity != "E" && parity != "O") {
    return r.Bad("parity", "must be \"N\", \"E\" or \"O\"");
  }
  // The check above leaves only one-letter texts, so the first character is the whole value.
  s.parity = parity[0];
  link = std::make_unique<RtuLink>(s);
  return true;
}

bool MakeTcp(LinkReader& r, std::unique_ptr<ModbusLink>& link) {
  TcpSettings s;
  if (!r.Text("host", true, s.host) || !r.Int("port", 1, 65535, s.port) ||
      !r.Int("unit", 0, 255, s.unit) || !r.Int("timeout_ms", 1, kMaxTimeoutMs, s.timeout_ms) ||
      !r.NoOthers()) {
    return false;
  }
  // Modbus reserves 248 to 254, while 255 is commonly used for a TCP device addressed directly.
  if (s.unit > 247 && s.unit != 255) return r.Bad("unit", "must be 0 to 247 or 255");
  link = std::make_unique<TcpLink>(s);
  return true;
}

}  // namespace

bool MakeLinkFromSettings(const Json::Value& settings, std::unique_ptr<ModbusLink>& link,
                          std::string& error) {
  // Cleared first, so settings without a "link" succeed with a null link. A failure leaves it null
  // too, because the makers assign it only after their last check.
  link.reset();
  if (!settings.isObject() || !settings.isMember("link")) return true;
  const Json::Value& object = settings["link"];
  if (!object.isObject()) {
    error = "link: must be an object";
    return false;
  }
  LinkReader reader(object);
  std::string type;
  bool ok = reader.Text("type", true, type);
  if (ok && type == "rtu") {
    ok = MakeRtu(reader, link);
  } else if (ok && type == "tcp") {
    ok = MakeTcp(reader, link);
  } else if (ok) {
    ok = reader.Bad("type", "must be \"rtu\" or \"tcp\"");
  }
  if (!ok) error = reader.error;
  return ok;
}
