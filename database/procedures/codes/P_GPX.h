// The operation codes (@R) of P_GPX, shared by the procedure and its callers.
// Tracks of orders.
#pragma once

namespace dorvik::proc::P_GPX {

enum Code : int {
    OfOrder = 1,  // the track of an order
    Store = 2,    // a track stored
};

}  // namespace dorvik::proc::P_GPX

namespace proc = dorvik::proc;
