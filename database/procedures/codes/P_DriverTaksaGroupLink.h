// The operation codes (@R) of P_DriverTaksaGroupLink, shared by the procedure and its callers.
// Driver tariff groups: those offered for an order type, and the group a driver chose.
#pragma once

namespace dorvik::proc::P_DriverTaksaGroupLink {

enum Code : int {
    OfType = 1,   // the groups offered for an order type
    Link = 2,     // a group offered for an order type
    Unlink = 3,   // a group no longer offered for an order type
    Enabled = 4,  // the enabled groups a driver of the order type may choose
    Choose = 5,   // a driver chose a group
};

}  // namespace dorvik::proc::P_DriverTaksaGroupLink

namespace proc = dorvik::proc;
