// The operation codes (@R) of P_FormAction, shared by the procedure and its callers.
// Window-object settings: the blocks and actions of a form as a profile sees them.
#pragma once

namespace dorvik::proc::P_FormAction {

enum Code : int {
    List = 1,      // a window's objects as the profile sees them
    Add = 2,       // a new object of the window
    Save = 3,      // an object's settings changed
    MoveUp = 4,    // an object swapped with the one before it
    MoveDown = 5,  // an object swapped with the one after it
};

}  // namespace dorvik::proc::P_FormAction

namespace proc = dorvik::proc;
