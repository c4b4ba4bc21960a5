// The operation code (@R) of P_DriverJournal, shared by the procedure and its callers.
// The journal of a driver's application: logins, refusals, skipped and taken orders.
// A driver history list: its code is the shape's.
#pragma once

#include "database/procedures/codes/driver_history.h"

namespace dorvik::proc {

namespace P_DriverJournal = driver_history;

}  // namespace dorvik::proc

namespace proc = dorvik::proc;
