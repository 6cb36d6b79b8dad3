#pragma once

#include "host/host_api.h"

class KvaroSPDevice;

/// What a plug-in hands the host through get_providers.
class KVARO_HOST_API Provider {
 public:
  Provider() = default;
  virtual ~Provider() = default;
};

/// Makes serial-port devices of one model; the caller owns each device.
class KVARO_HOST_API KvaroSPDeviceProvider : public Provider {
 public:
  ~KvaroSPDeviceProvider() override = default;
  virtual KvaroSPDevice* create() const = 0;
};
