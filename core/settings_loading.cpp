// Loading of the device settings and the signal map file.

#include "core/zarvox.h"

int zarvox::InitSetting(const Json::Value& settings) {
  data_record_.data_id = data_id_;
  return UniDataDevice::InitSetting(settings);
}

template <class DataT, class ProtocolT, int DataId>
int UniDataDevice<DataT, ProtocolT, DataId>::InitSetting(const Json::Value& settings) {
  data_record_.data_id = this->data_id_;
  return ProtocolT::InitSetting(settings);
}

template int UniDataDevice<zarvox_Data_t, SPModbus, kZarvoxDataId>::InitSetting(const Json::Value&);
