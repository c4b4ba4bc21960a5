// The operation codes (@R) of base_up, shared by the procedure and its callers.
// The order row as the order card writes and reads it.
#pragma once

namespace dorvik::proc::base_up {

enum Code : int {
    Consoles = 1,    // the orders of the dispatchers' consoles
    Update = 2,      // an order's row rewritten
    Insert = 3,      // a new order
    Read = 4,        // one order
    InProgress = 5,  // the radio console's orders that cars are carrying out
    Copy = 8,        // a new order from an existing one
    Events = 9,      // an order's event moments
};

}  // namespace dorvik::proc::base_up

namespace proc = dorvik::proc;
