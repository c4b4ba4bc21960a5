// The operation codes (@R) of P_ZakazExit, shared by the procedure and its callers.
// Order exit types: how an order ended, kept in a fixed order of positions.
#pragma once

namespace dorvik::proc::P_ZakazExit {

enum Code : int {
    List = 1,    // the exit types in their order
    Change = 2,  // an exit type's name and error mark changed
    Add = 3,     // a new exit type at the end; its key comes back
    Delete = 4,  // an exit type deleted unless the settings' default is it
    Up = 5,      // an exit type moved one place up
    Down = 6,    // an exit type moved one place down
};

}  // namespace dorvik::proc::P_ZakazExit

namespace proc = dorvik::proc;
