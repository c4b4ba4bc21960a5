// The operation codes (@R) of P_CashIn, shared by the procedure and its callers.
// Cash operations: the journal, one operation, the admissibility check, the writes and the kinds of operation
// a user may book.
#pragma once

namespace dorvik::proc::P_CashIn {

enum Code : int {
    Save = 2,        // an operation changed
    Add = 3,         // an operation booked
    Delete = 4,      // an operation deleted
    Types = 5,       // the kinds of operation the user may book
    Journal = 7,     // the journal with each row's income and payout
    One = 8,         // one operation with who created and changed it
    Admissible = 9,  // whether an operation may be booked: its desk and type agree
};

}  // namespace dorvik::proc::P_CashIn

namespace proc = dorvik::proc;
