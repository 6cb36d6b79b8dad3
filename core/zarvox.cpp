#include "core/zarvox.h"

zarvox::zarvox() {
  model_ = "zarvox";
  baud_rate_ = 9600;
  host_flag_ = 1;
}

zarvox::~zarvox() = default;
