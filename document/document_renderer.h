#pragma once

#include <json/value.h>

#include "core/zarvox_data.h"

/// Renders the data record into the data document.
class DocumentRenderer {
 public:
  void Render(const zarvox_Data_t& record, Json::Value& document);
};
