// The operation codes (@R) of P_Drivers_Place, shared by the procedure and its callers.
// Where drivers stand.
#pragma once

namespace dorvik::proc::P_Drivers_Place {

enum Code : int {
    All = 1,  // every driver's place
};

}  // namespace dorvik::proc::P_Drivers_Place

namespace proc = dorvik::proc;
