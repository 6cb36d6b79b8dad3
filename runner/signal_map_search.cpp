/*
 * Scans captured diagnostic text line by line, gathering the candidate paths and noting whether a
 * line said that none of them exists.
 */
#include "runner/signal_map_search.h"

#include <sstream>

namespace {

const std::string kCandidatePrefix = "test ini/yaml:";
const std::string kNotFoundEnd = " ini not found";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool NoSignalMapFound(const std::string& diagnostics, std::string& looked_for) {
  std::istringstream lines(diagnostics);
  std::string line, tried;
  bool not_found = false;
  while (std::getline(lines, line)) {
    if (line.compare(0, kCandidatePrefix.size(), kCandidatePrefix) == 0) {
      tried += (tried.empty() ? "" : ", ") + line.substr(kCandidatePrefix.size());
    } else if (EndsWith(line, kNotFoundEnd)) {
      not_found = true;
    }
  }
  // The caller's string is written only when the search failed; otherwise it keeps what it held.
  if (not_found) looked_for = tried;
  return not_found;
}
