/*
 * Opens a shared library, asks its get_providers function for provider objects and lets the first
 * serial-port provider among them create a device. Load has to succeed before CreateDevice can
 * find a provider. Devices handed out must be destroyed before the PluginLibrary, because its
 * destructor may unmap the code they run.
 */
#include "runner/plugin_loader.h"

#include <dlfcn.h>

#include <exception>

PluginLibrary::~PluginLibrary() {
  providers_.clear();  // the providers' code lives in the library
  if (handle_) dlclose(handle_);
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error = "cannot load plug-in: " + std::string(why ? why : path);
    return false;
  }
  using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();
  auto get = reinterpret_cast<GetProviders>(dlsym(handle_, "get_providers"));
  if (get == nullptr) {
    error = "plug-in " + path + " has no get_providers";
    return false;
  }
  try {
    providers_ = get();
  } catch (const std::exception& e) {
    error = std::string("get_providers failed: ") + e.what();
    return false;
  }
  return true;
}

std::unique_ptr<SPModbus> PluginLibrary::CreateDevice(std::string& error) {
  for (const auto& provider : providers_) {
    auto* factory = dynamic_cast<KvaroSPDeviceProvider*>(provider.get());
    // The first provider that passes this cast decides: when its device is no SPModbus or create
    // throws, later providers are not tried.
    if (factory == nullptr) continue;
    try {
      std::unique_ptr<KvaroSPDevice> device(factory->create());
      auto* modbus = dynamic_cast<SPModbus*>(device.get());
      if (modbus == nullptr) {
        error = "the plug-in's device is no Modbus device";
        return nullptr;
      }
      // Ownership moves only after the cast has succeeded; on the early return above, device still
      // deletes the object.
      device.release();
      return std::unique_ptr<SPModbus>(modbus);
    } catch (const std::exception& e) {
      error = std::string("create failed: ") + e.what();
      return nullptr;
    }
  }
  error = "the plug-in offers no serial-port device provider";
  return nullptr;
}
