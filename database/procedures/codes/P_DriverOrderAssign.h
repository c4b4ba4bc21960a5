// The operation codes (@R) of P_DriverOrderAssign, shared by the procedure and its callers.
// Orders the distribution gives drivers.
#pragma once

namespace dorvik::proc::P_DriverOrderAssign {

enum Code : int {
    Assign = 1,  // an order given to a driver
};

}  // namespace dorvik::proc::P_DriverOrderAssign

namespace proc = dorvik::proc;
