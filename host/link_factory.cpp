#include "host/link_factory.h"

bool MakeLinkFromSettings(const Json::Value& settings, std::unique_ptr<ModbusLink>& link,
                          std::string& error) {
  link.reset();
  if (!settings.isObject() || !settings.isMember("link")) return true;
  error = "link: no link types are available in this build";
  return false;
}
