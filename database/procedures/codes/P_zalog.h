// The operation codes (@R) of P_zalog, shared by the procedure and its callers.
// Deposits of drivers and their types.
#pragma once

namespace dorvik::proc::P_zalog {

enum Code : int {
    Entries = 1,     // a driver's deposit entries
    Save = 2,        // an entry rewritten
    Add = 3,         // a new entry
    Delete = 4,      // an entry
    Types = 5,       // the deposit types
    AddType = 6,     // a new type
    SaveType = 7,    // a type rewritten
    DeleteType = 8,  // an unused type; else the number of entries that use it
};

}  // namespace dorvik::proc::P_zalog

namespace proc = dorvik::proc;
