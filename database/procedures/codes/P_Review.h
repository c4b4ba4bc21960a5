// The operation codes (@R) of P_Review, shared by the procedure and its callers.
// Reviews of drivers and orders.
#pragma once

namespace dorvik::proc::P_Review {

enum Code : int {
    Passenger = 6,  // a passenger's review
};

}  // namespace dorvik::proc::P_Review

namespace proc = dorvik::proc;
