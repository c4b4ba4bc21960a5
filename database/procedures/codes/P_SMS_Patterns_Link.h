// The operation codes (@R) of P_SMS_Patterns_Link, shared by the procedure and its callers.
// Bindings of message templates to order states.
#pragma once

namespace dorvik::proc::P_SMS_Patterns_Link {

enum Code : int {
    List = 1,    // the bindings
    Save = 2,    // a binding rewritten
    Add = 3,     // a new binding
    Delete = 4,  // a binding
};

}  // namespace dorvik::proc::P_SMS_Patterns_Link

namespace proc = dorvik::proc;
