// The operation code (@R) of P_DriverOnlineHistory, shared by the procedure and its callers.
// When a driver went on and off line.
// A driver history list: its code is the shape's.
#pragma once

#include "database/procedures/codes/driver_history.h"

namespace dorvik::proc {

namespace P_DriverOnlineHistory = driver_history;

}  // namespace dorvik::proc

namespace proc = dorvik::proc;
