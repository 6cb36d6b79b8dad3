/*
 * Completes a round: the filled record is stamped and sent to the host, the scheme's rule runs
 * over a newly generated document under its lock, then the batch check and the history store
 * follow. Polled and cached records both end in RoundDone, so they take the same path.
 */
#pragma once

// Round completion: stamp, send and store the record, then the alarm rules.

#include <cstring>
#include <iostream>

#include "core/document_lock.h"
#include "core/uni_data_device.h"
#include "host/ttime.h"

template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::RoundDone() {
  this->data_ready_ = true;
  this->update_time_ = clock_.local_time();
  const ttime stamp = get_ttime(this->update_time_);
  // Stamped before the send and the store, so both carry this round's time.
  std::memcpy(data_record_.time_stamp, &stamp, sizeof data_record_.time_stamp);
  KvaroVDevice::SendSP(DataId, reinterpret_cast<const unsigned char*>(&data_record_),
                       sizeof data_record_, false);
  this->Reset();
  this->check_seq_ = 1;
  this->alarm_changed_ = false;
  RunCheckThreshold();
  switch (b_mode_) {
    case B_MODE_NORVAL: RunRuleOnDocument(&UniDataDevice::RunScheme1Rule); break;
    case B_MODE_TARVIK: RunRuleOnDocument(&UniDataDevice::RunScheme3Rule); break;
    case B_MODE_SIGNAL_THRESHOLD: RunRuleOnDocument(&UniDataDevice::RunScheme5Rule); break;
    default: break;  // the other schemes have no rules of the device's own
  }
  std::cout << "rvSize is " << this->rule_values_.size() << std::endl;
  // The call stands left of || so that it runs even when alarm_changed_ is already true.
  this->alarm_changed_ =
      KvaroVDevice::DoBatchCheckThreshold(this->rule_values_) || this->alarm_changed_;
  KvaroVDevice::SaveDeviceHistory(reinterpret_cast<const unsigned char*>(&data_record_),
                                  sizeof data_record_);
  this->rule_values_.clear();
}

// The document generation takes json_mutex_ itself, so the lock comes after it.
template <class DataT, class ProtocolT, int DataId>
void UniDataDevice<DataT, ProtocolT, DataId>::RunRuleOnDocument(void (UniDataDevice::*rule)()) {
  GenJsonData();
  const zarvox_plugin::DocumentLock lock(json_mutex_, json_mutex_holder_, "the threshold rules");
  (this->*rule)();
}

template <class DataT, class ProtocolT, int DataId>
int UniDataDevice<DataT, ProtocolT, DataId>::LoadFromCache(const unsigned char* data, int length) {
  // The size must match exactly: for a 2801-byte record, 2800 bytes return 0 and change nothing.
  if (data == nullptr || length != static_cast<int>(sizeof(DataT))) return 0;
  std::memcpy(&data_record_, data, sizeof(DataT));
  this->data_ready_ = true;
  // Replaces the cached time stamp with the current time.
  RoundDone();
  return 1;
}
