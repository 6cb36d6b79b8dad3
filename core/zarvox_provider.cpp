/*
 * Gives the host a one-provider list, through which each create() call allocates a separate device
 * behind a raw pointer.
 */
#include "core/zarvox_provider.h"

#include "core/zarvox.h"

zarvoxProvider::~zarvoxProvider() = default;

KvaroSPDevice* zarvoxProvider::create() const { return new zarvox(); }

std::vector<std::shared_ptr<Provider>> get_providers() {
  std::vector<std::shared_ptr<Provider>> providers;
  providers.push_back(std::make_shared<zarvoxProvider>());
  return providers;
}
