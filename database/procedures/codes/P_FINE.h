// The operation codes (@R) of P_FINE, shared by the procedure and its callers.
// Fines of drivers: the fines and their types, and the fines charged on orders.
#pragma once

namespace dorvik::proc::P_FINE {

enum Code : int {
    List = 1,                 // the fines drivers can be given
    FineTypes = 2,            // the fine types
    Add = 3,                  // a new fine; its key comes back
    Change = 4,               // a fine changed
    OrderFines = 5,           // the fines of an order
    ChargeOrder = 7,          // a fine of a kind charged to the order's driver
    DeleteCharge = 8,         // a fine charged deleted
    ChargeRemovedDriver = 9,  // the fine of a driver taken off the order
};

}  // namespace dorvik::proc::P_FINE

namespace proc = dorvik::proc;
