// The operation codes (@R) of P_DriverMessages, shared by the procedure and its callers.
// Messages to drivers.
#pragma once

namespace dorvik::proc::P_DriverMessages {

enum Code : int {
    Unsent = 1,  // messages not yet delivered
    Sent = 2,    // a message delivered
};

}  // namespace dorvik::proc::P_DriverMessages

namespace proc = dorvik::proc;
