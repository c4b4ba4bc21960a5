// The operation codes (@R) of P_ComplexTrack, shared by the procedure and its callers.
// The points of an order's multi-point route.
#pragma once

namespace dorvik::proc::P_ComplexTrack {

enum Code : int {
    List = 1,    // the points of an order's route
    Save = 2,    // a point changed
    Add = 3,     // a new point
    Delete = 4,  // a point deleted
};

}  // namespace dorvik::proc::P_ComplexTrack

namespace proc = dorvik::proc;
