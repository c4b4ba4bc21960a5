// The operation codes (@R) of P_DriverClientVersion, shared by the procedure and its callers.
// Versions of the drivers' application.
#pragma once

namespace dorvik::proc::P_DriverClientVersion {

enum Code : int {
    List = 1,        // every version
    SetEnabled = 2,  // a version allowed or refused
};

}  // namespace dorvik::proc::P_DriverClientVersion

namespace proc = dorvik::proc;
