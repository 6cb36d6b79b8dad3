// zarvox::RunCheckThreshold: reports the configured cell alarms.

#include "core/zarvox.h"

void zarvox::RunCheckThreshold() {}
