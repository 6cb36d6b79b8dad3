#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/provider.h"
#include "host/sp_modbus.h"

/// A loaded plug-in library and the providers it handed out.
class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  /// dlopen and get_providers; false with a one-line message.
  bool Load(const std::string& path, std::string& error);
  /// A new device of the first serial-port provider, or null with a message.
  std::unique_ptr<SPModbus> CreateDevice(std::string& error);

 private:
  void* handle_ = nullptr;
  std::vector<std::shared_ptr<Provider>> providers_;
};
