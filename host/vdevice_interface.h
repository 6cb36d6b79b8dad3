#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "host/host_api.h"

/// Root of every device the host drives. The order of the virtual
/// operations here and in the derived host classes is the host's binary
/// interface with its plug-ins: never reorder, insert or remove one.
class KVARO_HOST_API VDeviceInterface {
 public:
  VDeviceInterface();

  /// Value query; the default has no data to offer.
  virtual double Get_Value(unsigned int index, const std::string& name) const;
  virtual int LoadFromCache(const std::string& cached);
  virtual int LoadFromCache(const unsigned char* data, int length) = 0;
  virtual unsigned int DataId() const;
  virtual const std::string& DeviceType() const;
  virtual int DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                              int& out_len) = 0;
  virtual void RoundDone() = 0;
  virtual bool UseControllerDb();
  virtual ~VDeviceInterface();

 protected:
  std::uint32_t data_id_ = 0;       ///< the host's id of this device
  std::string model_;               ///< device model name
  bool use_controller_db_ = false;  ///< host setting, only reported back
};
