// The operation codes (@R) of P_SMS_Ptr, shared by the procedure and its callers.
// Messages to passengers.
#pragma once

namespace dorvik::proc::P_SMS_Ptr {

enum Code : int {
    TimeToClient = 3,  // the driver's time to the client
};

}  // namespace dorvik::proc::P_SMS_Ptr

namespace proc = dorvik::proc;
