// The operation codes (@R) of P_OtherServicesDriver, shared by the procedure and its callers.
// Extra services drivers put on orders.
#pragma once

namespace dorvik::proc::P_OtherServicesDriver {

enum Code : int {
    OfOrder = 1,        // the services drivers may add to the order
    Remove = 2,         // one unit of a service off the order
    Add = 3,            // add a service to an order
    OrderServices = 4,  // the services an order has
    Delete = 5,         // a service row of an order deleted
};

}  // namespace dorvik::proc::P_OtherServicesDriver

namespace proc = dorvik::proc;
