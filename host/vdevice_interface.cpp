/*
 * Gives the device root its default behaviour: plain getters, a value query that throws until a
 * device overrides it, and a string form of LoadFromCache that forwards to the pointer form each
 * concrete device implements.
 */
#include "host/vdevice_interface.h"

#include <stdexcept>

VDeviceInterface::VDeviceInterface() = default;
VDeviceInterface::~VDeviceInterface() = default;

double VDeviceInterface::Get_Value(unsigned int, const std::string&) const {
  throw std::out_of_range("数据未就绪");
}

int VDeviceInterface::LoadFromCache(const std::string& cached) {
  return LoadFromCache(reinterpret_cast<const unsigned char*>(cached.data()),
                       static_cast<int>(cached.size()));
}

unsigned int VDeviceInterface::DataId() const { return data_id_; }

const std::string& VDeviceInterface::DeviceType() const { return model_; }

bool VDeviceInterface::UseControllerDb() { return use_controller_db_; }
