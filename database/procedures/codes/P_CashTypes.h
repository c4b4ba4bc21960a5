// The operation codes (@R) of P_CashTypes, shared by the procedure and its callers.
// Cash desks and bank accounts with their current rest.
#pragma once

namespace dorvik::proc::P_CashTypes {

enum Code : int {
    List = 1,    // the cash desks and accounts with their current rest
    Change = 2,  // a desk changed
    Add = 3,     // a new desk; its key comes back
    Delete = 4,  // a desk deleted unless operations were made through it
};

}  // namespace dorvik::proc::P_CashTypes

namespace proc = dorvik::proc;
