#pragma once

#include <map>
#include <string>
#include <utility>

namespace zarvox_plugin {

/// "AI" section: group member -> (signal id, signal name).
using AiMap = std::map<std::string, std::pair<std::string, std::string>>;
/// "ALARM" section: signal name -> alarm id (scheme 1) or the whole value (scheme 3).
using AlarmIdMap = std::map<std::string, std::string>;

/// Reads the signal map file at `path`, YAML when it ends in ".yaml" and INI
/// otherwise, into the maps alarm scheme `b_mode` uses. Entries already in
/// the maps stay unless the file names them again.
///
/// Library errors (a file that cannot be read or parsed, a missing INI
/// section, a sequence where a map belongs) are left to reach the host, with
/// what was entered before them kept.
void LoadSignalMap(const std::string& path, int b_mode, AiMap& ai_map, AlarmIdMap& alarm_id_map);

}  // namespace zarvox_plugin
