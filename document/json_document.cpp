// zarvox::GenJsonData: brings the data document up to date with the record.

#include "core/zarvox.h"

void zarvox::GenJsonData() {
  std::lock_guard<std::mutex> lock(json_mutex_);
  if (update_time_ == json_time_) return;
  json_time_ = update_time_;
  document_renderer_.Render(data_record_, json_data_);
}
