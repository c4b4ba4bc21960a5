// The operation codes (@R) of P_DriversPlaceWrites, shared by the procedure and its callers.
// What the drivers' server writes about drivers' presence.
#pragma once

namespace dorvik::proc::P_DriversPlaceWrites {

enum Code : int {
    ClearStaleOnline = 1,  // drivers of mobile applications still shown online from an earlier run
    Activity = 2,          // a driver was heard from
};

}  // namespace dorvik::proc::P_DriversPlaceWrites

namespace proc = dorvik::proc;
