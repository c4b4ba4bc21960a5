// The operation codes (@R) of P_DriverOnlineHistory, shared by the procedure and its callers.
// When a driver went on and off line.
#pragma once

namespace dorvik::proc::P_DriverOnlineHistory {

enum Code : int {
    OfDriver = 1,  // one driver's times on and off line
};

}  // namespace dorvik::proc::P_DriverOnlineHistory

namespace proc = dorvik::proc;
