#pragma once

#include <memory>
#include <vector>

#include "host/provider.h"

/// Makes zarvox devices.
class zarvoxProvider : public KvaroSPDeviceProvider {
 public:
  ~zarvoxProvider() override;
  KvaroSPDevice* create() const override;
};

/// The plug-in's entry: one new provider on every call.
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers();
