// The operation codes (@R) of P_Review, shared by the procedure and its callers.
// Reviews of drivers by employees and passengers.
#pragma once

namespace dorvik::proc::P_Review {

enum Code : int {
    List = 1,       // the reviews with the caller's conditions
    Add = 2,        // an employee's new review
    Save = 3,       // a review rewritten
    Delete = 4,     // a review removed
    One = 5,        // one review
    Passenger = 6,  // a passenger's review
};

}  // namespace dorvik::proc::P_Review

namespace proc = dorvik::proc;
