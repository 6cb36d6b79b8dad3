// The one place UniDataDevice is instantiated. Its members are defined
// across core/, one header per concern; they are all seen here, so the one
// record type the plug-in uses instantiates every one of them at once.

#include "core/uni_data_device.h"

#include <cstring>

#include "core/round_completion_impl.h"
#include "core/settings_loading_impl.h"
#include "core/threshold_rules_impl.h"

template <class DataT, class ProtocolT, int DataId>
UniDataDevice<DataT, ProtocolT, DataId>::UniDataDevice() : b_mode_(B_MODE_NORVAL) {
  std::memset(&data_record_, 0, sizeof data_record_);
  b_mode_ = B_MODE_NORVAL;
}

template <class DataT, class ProtocolT, int DataId>
UniDataDevice<DataT, ProtocolT, DataId>::~UniDataDevice() = default;

template class UniDataDevice<zarvox_Data_t, SPModbus, zarvox_plugin::kZarvoxDataId>;
