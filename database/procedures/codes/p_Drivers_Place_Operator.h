// The operation codes (@R) of p_Drivers_Place_Operator, shared by the procedure and its callers.
// The drivers queue as operators see it.
#pragma once

namespace dorvik::proc::p_Drivers_Place_Operator {

enum Code : int {
    Queue = 1,        // the queue as the drivers' server keeps it
    ServerQueue = 2,  // the same list, for offices whose queue a server task fills
};

}  // namespace dorvik::proc::p_Drivers_Place_Operator

namespace proc = dorvik::proc;
