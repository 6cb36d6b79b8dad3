// Kept out of the device template, in a unit of its own: with the template's
// other members around it, GCC's growth limit for a large unit stops inlining
// the maps' key comparisons, and loading the file gets dearer by a few percent.

#include "core/signal_map_file.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <locale>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <yaml-cpp/yaml.h>

#include "core/alarm_schemes.h"

namespace zarvox_plugin {
namespace {

/// (text before the first ",", text after it); without a "," both are the whole text.
std::pair<std::string, std::string> SplitAtFirstComma(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return {text, text};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

/// The alarm id of a scheme 1 "ALARM" value: any "," and what follows is dropped.
std::string AlarmIdOf(const std::string& value) { return value.substr(0, value.find(',')); }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// YAML::LoadFile without its leak: yaml-cpp 0.7 loses a 2 KiB buffer when
/// the first read from the file fails (a path that names a directory).
/// Reading the text first fails the same ways (YAML::BadFile when the file
/// does not open, the file stream's own failure when it cannot be read);
/// parsing then reads from memory, where nothing can fail that way.
YAML::Node LoadYamlFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw YAML::BadFile(path);
  return YAML::Load(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Each key is entered before its value's text is taken, so a value that has
// no text leaves its key behind with an empty value.
void LoadYamlSignalMap(const std::string& path, int b_mode, AiMap& ai_map,
                       AlarmIdMap& alarm_id_map) {
  std::cout << "before load" << std::endl;
  YAML::Node root = LoadYamlFile(path);
  std::cout << "after load" << std::endl;

  if (b_mode == B_MODE_NORVAL) {
    YAML::Node ai = root["AI"];
    if (ai) {
      for (const auto& entry : ai) {
        auto& slot = ai_map[entry.first.as<std::string>()];
        slot = SplitAtFirstComma(entry.second.as<std::string>());
      }
    }
  }

  std::cout << "before parse alarm" << std::endl;
  // Looked up in every scheme: a document that is a plain scalar fails here.
  YAML::Node alarm = root["ALARM"];
  if (alarm && (b_mode == B_MODE_NORVAL || b_mode == B_MODE_TARVIK)) {
    for (const auto& entry : alarm) {
      const std::string key = entry.first.as<std::string>();
      std::string& slot = alarm_id_map[key];
      if (b_mode == B_MODE_NORVAL) {
        slot = AlarmIdOf(entry.second.as<std::string>());
        std::cout << "parse alarm:" << key << " >> " << slot << std::endl;
      } else {
        slot = entry.second.as<std::string>();
      }
    }
  }
  std::cout << "after parse alarm" << std::endl;
}

// Every scheme parses the whole file; the sections a scheme reads must be there.
void LoadIniSignalMap(const std::string& path, int b_mode, AiMap& ai_map,
                      AlarmIdMap& alarm_id_map) {
  boost::property_tree::ptree tree;
  boost::property_tree::ini_parser::read_ini(path, tree, std::locale());

  if (b_mode == B_MODE_NORVAL) {
    for (const auto& entry : tree.get_child("AI"))
      ai_map[entry.first] = SplitAtFirstComma(entry.second.data());
    for (const auto& entry : tree.get_child("ALARM"))
      alarm_id_map[entry.first] = AlarmIdOf(entry.second.data());
  } else if (b_mode == B_MODE_TARVIK) {
    for (const auto& entry : tree.get_child("ALARM"))
      alarm_id_map[entry.first] = entry.second.data();
  }
}

}  // namespace

void LoadSignalMap(const std::string& path, int b_mode, AiMap& ai_map, AlarmIdMap& alarm_id_map) {
  if (EndsWith(path, ".yaml")) {
    LoadYamlSignalMap(path, b_mode, ai_map, alarm_id_map);
  } else {
    LoadIniSignalMap(path, b_mode, ai_map, alarm_id_map);
  }
}

}  // namespace zarvox_plugin
