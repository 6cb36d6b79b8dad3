#include "core/zarvox.h"

zarvox::zarvox() : document_state_(MakeDocumentState()), cell_alarm_state_(MakeCellAlarmState()) {
  model_ = "zarvox";
  baud_rate_ = 9600;
  host_flag_ = 1;
}

zarvox::~zarvox() = default;

// The record carries the data id from the first settings on; the settings
// themselves are the framework layer's (settings_loading_impl.h).
int zarvox::InitSetting(const Json::Value& settings) {
  data_record_.data_id = data_id_;
  return UniDataDevice::InitSetting(settings);
}
