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

/// The plug-in's entry: one new provider on every call. The host looks it up
/// by its unmangled name and calls it as C++, so the C++ result is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
