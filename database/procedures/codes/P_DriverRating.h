// The operation codes (@R) of P_DriverRating, shared by the procedure and its callers.
// Drivers' ratings.
#pragma once

namespace dorvik::proc::P_DriverRating {

enum Code : int {
    ForDriver = 13,  // the rating items a driver's application shows him
};

}  // namespace dorvik::proc::P_DriverRating

namespace proc = dorvik::proc;
