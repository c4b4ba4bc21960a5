// The operation codes (@R) of P_Contracts, shared by the procedure and its callers.
// Contracts of legal persons: the lists, one contract, its writes and the recount of its balance.
#pragma once

namespace dorvik::proc::P_Contracts {

enum Code : int {
    List = 1,     // the contracts with the caller's conditions and sort
    Save = 2,     // the contract card saved
    Create = 3,   // a new, empty contract of a legal person, begun today
    Delete = 4,   // a contract deleted unless something it paid for refers to it
    One = 5,      // one contract with its legal person
    Recount = 9,  // the balance counted afresh from the contract's operations and orders
    Pick = 10,    // contracts of every legal person, for the pickers
};

}  // namespace dorvik::proc::P_Contracts

namespace proc = dorvik::proc;
