// The operation codes (@R) of P_QIWIProperties, shared by the procedure and its callers.
// Settings of the payment agents, read by the program that receives their payments.
#pragma once

namespace dorvik::proc::P_QIWIProperties {

enum Code : int {
    List = 1,    // the payment agents' settings
    Add = 2,     // a new agent's settings; its key comes back
    Change = 3,  // an agent's settings changed
    Delete = 4,  // an agent's settings deleted
};

}  // namespace dorvik::proc::P_QIWIProperties

namespace proc = dorvik::proc;
