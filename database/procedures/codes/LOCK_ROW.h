// The operation codes (@R) of LOCK_ROW, shared by the procedure and its callers.
// The soft lock of an order, the deletion of an order and the marks that it has been seen.
#pragma once

namespace dorvik::proc::LOCK_ROW {

enum Code : int {
    Lock = 1,            // an order locked by the operator
    Unlock = 2,          // the operator's lock of an order freed
    Delete = 3,          // an order deleted
    SeenByOperator = 4,  // an operator has seen the order
    SeenByRadio = 5,     // a radio dispatcher has seen the order
    ForceUnlock = 6,     // another user's lock of an order freed, with the right for it
};

}  // namespace dorvik::proc::LOCK_ROW

namespace proc = dorvik::proc;
