#include "core/zarvox.h"

zarvox::zarvox()
    : document_state_(MakeDocumentState()), cell_alarm_state_(MakeCellAlarmState()) {
  model_ = "zarvox";
  baud_rate_ = 9600;
  host_flag_ = 1;
}

zarvox::~zarvox() = default;
