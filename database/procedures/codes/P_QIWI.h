// The operation codes (@R) of P_QIWI, shared by the procedure and its callers.
// Payments that outside agents (payment terminals) took for drivers.
#pragma once

namespace dorvik::proc::P_QIWI {

enum Code : int {
    List = 1,       // the payments outside agents took for drivers
    Operators = 4,  // the payment operators an agent's settings name
};

}  // namespace dorvik::proc::P_QIWI

namespace proc = dorvik::proc;
