// The operation codes (@R) of P_ZakazInfo, shared by the procedure and its callers.
// Orders as the drivers' server caches them.
#pragma once

namespace dorvik::proc::P_ZakazInfo {

enum Code : int {
    One = 1,         // one order, whatever its state
    LastClosed = 2,  // the driver's last closed order
    Open = 3,        // every order not closed
};

}  // namespace dorvik::proc::P_ZakazInfo

namespace proc = dorvik::proc;
