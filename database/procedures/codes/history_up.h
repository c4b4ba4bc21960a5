// The operation codes (@R) of history_up, shared by the procedure and its callers.
// The history of an order.
#pragma once

namespace dorvik::proc::history_up {

enum Code : int {
    OrderHistory = 1,  // the history of an order, one row per write
};

}  // namespace dorvik::proc::history_up

namespace proc = dorvik::proc;
