// The operation codes (@R) of P_DriverClientType, shared by the procedure and its callers.
// Kinds of drivers' applications.
#pragma once

namespace dorvik::proc::P_DriverClientType {

enum Code : int {
    List = 3,  // every kind
};

}  // namespace dorvik::proc::P_DriverClientType

namespace proc = dorvik::proc;
