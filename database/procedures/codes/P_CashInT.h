// The operation codes (@R) of P_CashInT, shared by the procedure and its callers.
// Cash operation types and the debit/credit kinds.
#pragma once

namespace dorvik::proc::P_CashInT {

enum Code : int {
    List = 1,    // the operation types
    Save = 2,    // a type rewritten, unless predefined
    Add = 3,     // a new type
    Delete = 4,  // a type neither predefined nor in use
    DbKr = 5,    // the debit/credit kinds
};

}  // namespace dorvik::proc::P_CashInT

namespace proc = dorvik::proc;
