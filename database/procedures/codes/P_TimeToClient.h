// The operation codes (@R) of P_TimeToClient, shared by the procedure and its callers.
// The times to the client drivers choose from.
#pragma once

namespace dorvik::proc::P_TimeToClient {

enum Code : int {
    List = 1,  // every time
};

}  // namespace dorvik::proc::P_TimeToClient

namespace proc = dorvik::proc;
