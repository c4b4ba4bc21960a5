// The operation codes (@R) of P_TAKSA, shared by the procedure and its callers.
// Drivers' tariffs: each driver's tariff rows, one per period.
#pragma once

namespace dorvik::proc::P_TAKSA {

enum Code : int {
    DriverTariffs = 1,    // a driver's tariff rows, newest first
    Change = 2,           // a tariff row changed unless it overlaps another
    Add = 3,              // a tariff row added unless it overlaps another
    Types = 6,            // the tariff types
    ChangeAtDrivers = 7,  // new values for the drivers having a current tariff of a client tariff
};

}  // namespace dorvik::proc::P_TAKSA

namespace proc = dorvik::proc;
