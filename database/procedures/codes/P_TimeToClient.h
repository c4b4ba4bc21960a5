// The operation codes (@R) of P_TimeToClient, shared by the procedure and its callers.
// The times to the client (minutes) drivers choose from, in the order they are offered.
#pragma once

namespace dorvik::proc::P_TimeToClient {

enum Code : int {
    List = 1,      // every time
    Add = 2,       // a time offered; one offered already stays as it is
    Delete = 3,    // a time no longer offered
    MoveUp = 4,    // a time one place up
    MoveDown = 5,  // a time one place down
};

}  // namespace dorvik::proc::P_TimeToClient

namespace proc = dorvik::proc;
