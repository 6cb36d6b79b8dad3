#pragma once

// Loading of the signal map file, in its YAML or its INI form, into the
// configuration maps the alarm scheme reads.
//
// Library errors (a file that cannot be read or parsed, a missing INI
// section, a sequence where a map belongs) are left to reach the host.

#include <fstream>
#include <iostream>
#include <iterator>
#include <locale>
#include <string>
#include <utility>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <yaml-cpp/yaml.h>

#include "core/uni_data_device.h"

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
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// YAML::LoadFile without its leak: yaml-cpp 0.7 loses a 2 KiB buffer when
/// the first read from the file fails (a path that names a directory).
/// Reading the text first fails the same ways (YAML::BadFile when the file
/// does not open, the file stream's own failure when it cannot be read);
/// parsing then reads from memory, where nothing can fail that way.
YAML::Node LoadYamlFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw YAML::BadFile(path);
  return YAML::Load(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::LoadSignalMapFile(const std::string& path) {
  if (EndsWith(path, ".yaml")) {
    LoadYamlSignalMap(path);
  } else {
    LoadIniSignalMap(path);
  }
  std::cout << "AI " << this->data_id_ << std::endl;
  for (const auto& entry : ai_map_) {
    std::cout << "first:" << entry.first << " second:" << entry.second.first << " name:" << entry.second.second
              << std::endl;
  }
}

// Each key is entered before its value's text is taken, so a value that has
// no text leaves its key behind with an empty value.
template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::LoadYamlSignalMap(const std::string& path) {
  std::cout << "before load" << std::endl;
  YAML::Node root = LoadYamlFile(path);
  std::cout << "after load" << std::endl;

  if (b_mode_ == B_MODE_NORVAL) {
    YAML::Node ai = root["AI"];
    if (ai) {
      for (const auto& entry : ai) {
        auto& slot = ai_map_[entry.first.as<std::string>()];
        slot = SplitAtFirstComma(entry.second.as<std::string>());
      }
    }
  }

  std::cout << "before parse alarm" << std::endl;
  // Looked up in every scheme: a document that is a plain scalar fails here.
  YAML::Node alarm = root["ALARM"];
  if (alarm && (b_mode_ == B_MODE_NORVAL || b_mode_ == B_MODE_TARVIK)) {
    for (const auto& entry : alarm) {
      const std::string key = entry.first.as<std::string>();
      std::string& slot = alarm_id_map_[key];
      if (b_mode_ == B_MODE_NORVAL) {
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
template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::LoadIniSignalMap(const std::string& path) {
  boost::property_tree::ptree tree;
  boost::property_tree::ini_parser::read_ini(path, tree, std::locale());

  if (b_mode_ == B_MODE_NORVAL) {
    for (const auto& entry : tree.get_child("AI")) ai_map_[entry.first] = SplitAtFirstComma(entry.second.data());
    for (const auto& entry : tree.get_child("ALARM")) alarm_id_map_[entry.first] = AlarmIdOf(entry.second.data());
  } else if (b_mode_ == B_MODE_TARVIK) {
    for (const auto& entry : tree.get_child("ALARM")) alarm_id_map_[entry.first] = entry.second.data();
  }
}
