/*
 * Walks the members of one parsed document and turns them into text lines. Group values are
 * printed during the walk, while cell members only feed two Range objects, which are printed after
 * it, followed by the alerts that are true. A value that is no object gives a single fixed line.
 */
#include "runner/round_summary.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include <json/writer.h>

namespace {

const std::string kCellPrefix = "V-BUS-1 ";

// The size check comes first because the unsigned subtraction would wrap for a text shorter than
// `end`.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lowest and highest value of the cell members whose key ends with `suffix`.
struct Range {
  bool any = false;
  double low = 0, high = 0;
  int low_cell = 0, high_cell = 0;

  void Add(double v, int cell) {
    // A tie keeps the cell seen first: 3.31 from cell 1, 3.28 from cell 2 and 3.31 from cell 3
    // leave low 3.28 at cell 2 and high 3.31 at cell 1.
    if (!any || v < low) low = v, low_cell = cell;
    if (!any || v > high) high = v, high_cell = cell;
    any = true;
  }
};

// The key must start with kCellPrefix, or the pointer could pass the end of the text. atoi stops
// at the first character that is no digit, so "V-BUS-1 12#电池电压" gives 12.
int CellNumber(const std::string& key) { return std::atoi(key.c_str() + kCellPrefix.size()); }

// A value as the document's text has it: an integer stays an integer and a
// real keeps every digit the document gives it.
std::string Text(const Json::Value& v) {
  if (v.isString()) return v.asString();
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  return Json::writeString(compact, v);
}

}  // namespace

std::string SummarizeDocument(const Json::Value& document) {
  std::ostringstream out;
  if (!document.isObject()) return "(no data document)\n";
  out << "update time " << document.get("更新时间", "?").asString() << "\n";
  Range voltage, temperature;
  for (const std::string& key : document.getMemberNames()) {
    const Json::Value& v = document[key];
    if (key.compare(0, kCellPrefix.size(), kCellPrefix) != 0) {
      if (key != "AlertArray" && key != "更新时间") out << "  " << key << " = " << Text(v) << "\n";
      continue;
    }
    if (!v.isNumeric()) continue;
    if (EndsWith(key, "#电池电压")) voltage.Add(v.asDouble(), CellNumber(key));
    if (EndsWith(key, "#电池温度")) temperature.Add(v.asDouble(), CellNumber(key));
  }
  const auto range = [&out](const char* what, const Range& r, const char* unit) {
    if (!r.any) return;
    out << "  " << what << ": lowest " << r.low << unit << " (cell " << r.low_cell << "), highest "
        << r.high << unit << " (cell " << r.high_cell << ")\n";
  };
  range("cell voltage", voltage, " V");
  range("cell temperature", temperature, " °C");
  std::vector<std::string> active;
  // Const access to a missing member yields a null value, which is no object, so the list stays
  // empty.
  const Json::Value& alerts = document["AlertArray"];
  if (alerts.isObject()) {
    for (const std::string& key : alerts.getMemberNames()) {
      if (alerts[key].isBool() && alerts[key].asBool()) active.push_back(key);
    }
  }
  out << "  active cell alarms: " << active.size() << "\n";
  for (const std::string& key : active) out << "    " << key << "\n";
  return out.str();
}
