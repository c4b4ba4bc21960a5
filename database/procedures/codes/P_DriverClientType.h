// The operation codes (@R) of P_DriverClientType, shared by the procedure and its callers.
// Kinds of drivers' applications.
#pragma once

namespace dorvik::proc::P_DriverClientType {

enum Code : int {
    SettingsList = 1,  // the kinds with whether drivers may connect with them, for the settings screen
    SetEnabled = 2,    // drivers may or may not connect with a kind
    List = 3,          // every kind
};

}  // namespace dorvik::proc::P_DriverClientType

namespace proc = dorvik::proc;
