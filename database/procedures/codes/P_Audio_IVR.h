// The operation codes (@R) of P_Audio_IVR, shared by the procedure and its callers.
// What each key the caller presses does under a voice robot pattern.
#pragma once

namespace dorvik::proc::P_Audio_IVR {

enum Code : int {
    List = 1,     // the keys of a pattern with what each does
    Add = 2,      // a key's action added
    Save = 3,     // a key's action changed
    Actions = 4,  // the actions a key can do
    Delete = 5,   // a key's action deleted
};

}  // namespace dorvik::proc::P_Audio_IVR

namespace proc = dorvik::proc;
