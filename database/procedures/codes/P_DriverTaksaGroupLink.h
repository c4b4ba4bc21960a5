// The operation codes (@R) of P_DriverTaksaGroupLink, shared by the procedure and its callers.
// Tariff groups drivers choose.
#pragma once

namespace dorvik::proc::P_DriverTaksaGroupLink {

enum Code : int {
    Enabled = 4,  // the enabled groups a driver of the order type may choose
    Choose = 5,   // a driver chose a group
};

}  // namespace dorvik::proc::P_DriverTaksaGroupLink

namespace proc = dorvik::proc;
