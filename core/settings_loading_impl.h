#pragma once

// Loading of the device settings: the alarm scheme, the search for the
// signal map file and the scheme's items of "thresholdSetting".
//
// Nothing here catches: a malformed setting or signal map file reaches the
// host as the library's exception, with what was stored before it kept.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <boost/lexical_cast.hpp>

#include "core/signal_map_file.h"
#include "core/uni_data_device.h"

namespace {

const char* SchemeDirectory(int b_mode) {
  if (b_mode == B_MODE_TARVIK) return "tarvik";
  if (b_mode == B_MODE_QUESSAR) return "quessar";
  return "norval";
}

// The first existing candidate under ./ini/, or "" when there is none. Data id
// before model name, ./ini/ before the scheme directory, YAML before INI.
std::string FindSignalMapFile(std::uint32_t data_id, const std::string& model, int b_mode) {
  const std::string id = boost::lexical_cast<std::string>(data_id);
  const std::string dir = std::string("./ini/") + SchemeDirectory(b_mode) + "/";
  const std::string candidates[] = {
      "./ini/" + id + ".yaml",   "./ini/" + id + ".ini", "./ini/" + model + ".yaml",
      "./ini/" + model + ".ini", dir + id + ".yaml",     dir + id + ".ini",
      dir + model + ".yaml",     dir + model + ".ini",
  };
  for (const std::string& path : candidates) {
    std::cout << "test ini/yaml:" << path << std::endl;
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  std::cout << "data_id:" << data_id << " model:" << model << " b ini not found" << std::endl;
  return std::string();
}

// Loads one threshold level of a scheme 5 item; a level missing any of its
// three members, or with an empty text, is left out.
void ReadThresholdLevel(const Json::Value& item, const std::string& signalName,
                        const std::string& id, const char* thresholdKey, const char* recoverKey,
                        const char* levelKey, const char* idSuffix,
                        std::map<std::string, SignalThreshold>* levelMap) {
  const Json::Value& threshold = item[thresholdKey];
  const Json::Value& recover = item[recoverKey];
  const Json::Value& level = item[levelKey];
  if (threshold.isNull() || recover.isNull() || level.isNull()) return;
  const std::string threshold_text = threshold.asString();
  if (threshold_text.empty()) return;
  const std::string recover_text = recover.asString();
  if (recover_text.empty()) return;
  const std::string level_text = level.asString();
  if (level_text.empty()) return;
  (*levelMap)[signalName] = SignalThreshold(
      id + idSuffix, static_cast<float>(std::atof(threshold_text.c_str())),
      static_cast<float>(std::atof(recover_text.c_str())), false, std::atoi(level_text.c_str()));
}

}  // namespace

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::LoadSignalMapFile(const std::string& path) {
  zarvox_plugin::LoadSignalMap(path, b_mode_, ai_map_, alarm_id_map_);
  std::cout << "AI " << this->data_id_ << std::endl;
  for (const auto& entry : ai_map_) {
    std::cout << "first:" << entry.first << " second:" << entry.second.first
              << " name:" << entry.second.second << std::endl;
  }
}

template <class DataT, class ProtocolT, int DataId>
int UniDataDevice<DataT, ProtocolT, DataId>::InitSetting(const Json::Value& settings) {
  data_record_.data_id = this->data_id_;

  const Json::Value& app = settings["appSetting"];
  if (!app.isNull() && app.type() == Json::objectValue) {
    const Json::Value& mode = app["b_mode"];
    if (!mode.isNull()) {
      b_mode_ = std::atoi(mode.asString().c_str());
      const std::uint32_t data_id = data_record_.data_id;
      std::cout << "InitSetting " << data_id << " b_mode_:" << b_mode_ << std::endl;
    }
  }

  const std::string path = FindSignalMapFile(this->data_id_, this->model_, b_mode_);
  std::cout << "parse ini/yaml filename:" << path << std::endl;
  if (!path.empty()) LoadSignalMapFile(path);

  if (b_mode_ == B_MODE_TARVIK) {
    ReadScheme3Items(settings);
  } else if (b_mode_ == B_MODE_SIGNAL_THRESHOLD) {
    ReadScheme5Items(settings);
  }
  return ProtocolT::InitSetting(settings);
}

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::ReadScheme3Items(const Json::Value& settings) {
  std::cout << "here 1" << std::endl;
  const Json::Value& items = settings["thresholdSetting"];
  if (items.isNull()) return;
  std::cout << "here 2" << std::endl;
  for (auto it = items.begin(); it != items.end(); ++it) {
    // An array's members are named by their positions; looking one up by
    // that name fails, as for any other non-object.
    const std::string name = it.key().asString();
    std::cout << "here " << name << std::endl;
    const Json::Value& item = items[name];
    if (item.type() != Json::objectValue) continue;

    const Json::Value& signal_name = item["SignalName"];
    if (!signal_name.isNull()) signal_name_map_[name] = signal_name.asString();

    std::string alarm_text;
    for (const char* field : {"NMAlarmID", "ID", "SignalNumber"}) {
      const Json::Value& part = item[field];
      if (!part.isNull()) {
        alarm_text += part.asString();
      } else {
        std::cout << this->data_id_ << " " << field << " is missing" << std::endl;
      }
      alarm_text += ';';
    }

    // Inserting lookups: the name stays in the host's maps, with 0 where it
    // had none.
    const int level = this->threshold_level_map_[name];
    std::ostringstream value;  // default notation and precision, whatever std::cout carries
    value << this->threshold_value_map_[name];
    std::cout << "tarvik:" << name << ":" << alarm_text << " level:" << level
              << " value:" << value.str() << std::endl;
    alarm_text_map_[name] = alarm_text;
  }
}

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::ReadScheme5Items(const Json::Value& settings) {
  struct Level {
    const char* threshold_key;
    const char* recover_key;
    const char* level_key;
    const char* id_suffix;
    std::map<std::string, SignalThreshold>* map;
  };
  const Level levels[] = {
      {"UpValue", "UpReconverValue", "UpAlarmLevel", "001", &up_threshold_map_},
      {"Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002", &up2_threshold_map_},
      {"LowValue", "LowReconverValue", "LowAlarmLevel", "003", &low_threshold_map_},
      {"Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004", &low2_threshold_map_},
  };
  // A reload starts afresh, so every active flag is back to false.
  for (const Level& level : levels) level.map->clear();

  const Json::Value& items = settings["thresholdSetting"];
  if (items.isNull() || items.type() != Json::objectValue) return;
  for (const Json::Value& item : items) {
    if (item.type() != Json::objectValue) continue;
    const Json::Value& id_value = item["ID"];
    if (id_value.isNull()) continue;
    const std::string id = id_value.asString();
    if (id.empty()) continue;
    const Json::Value& name_value = item["SignalName"];
    if (name_value.isNull()) continue;
    const std::string name = name_value.asString();
    if (name.empty()) continue;
    for (const Level& level : levels) {
      ReadThresholdLevel(item, name, id, level.threshold_key, level.recover_key, level.level_key,
                         level.id_suffix, level.map);
    }
  }
}
