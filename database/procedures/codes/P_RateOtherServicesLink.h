// The operation codes (@R) of P_RateOtherServicesLink, shared by the procedure and its callers.
// Extra services a driver may add to an active order of a tariff, in a set order.
#pragma once

namespace dorvik::proc::P_RateOtherServicesLink {

enum Code : int {
    List = 1,      // a tariff's services in their order
    Add = 2,       // a service at the end of a tariff's list, once
    Remove = 3,    // a service taken from a tariff
    MoveUp = 4,    // a service one place earlier
    MoveDown = 5,  // a service one place later
};

}  // namespace dorvik::proc::P_RateOtherServicesLink

namespace proc = dorvik::proc;
