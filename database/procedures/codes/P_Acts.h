// The operation codes (@R) of P_Acts, shared by the procedure and its callers.
// Acts of work done for contract clients.
#pragma once

namespace dorvik::proc::P_Acts {

enum Code : int {
    List = 1,      // the acts
    Update = 2,    // an act's fields
    Delete = 4,    // an act with its orders
    Generate = 5,  // the acts of a period from the contracts' finished orders
    Lines = 8,     // the orders of one act, or of the acts a print condition names
};

}  // namespace dorvik::proc::P_Acts

namespace proc = dorvik::proc;
