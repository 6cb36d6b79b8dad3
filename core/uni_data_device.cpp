#include "core/uni_data_device.h"

#include <cstring>

template <class DataT, class ProtocolT, int DataId>
UniDataDevice<DataT, ProtocolT, DataId>::UniDataDevice() : b_mode_(B_MODE_NORVAL) {
  std::memset(&data_record_, 0, sizeof data_record_);
  b_mode_ = B_MODE_NORVAL;
}

template <class DataT, class ProtocolT, int DataId>
UniDataDevice<DataT, ProtocolT, DataId>::~UniDataDevice() = default;

template class UniDataDevice<zarvox_Data_t, SPModbus, kZarvoxDataId>;
