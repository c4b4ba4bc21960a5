// The operation codes (@R) of P_exec_connections, shared by the procedure and its callers.
// Connections open on the database and ending one.
#pragma once

namespace dorvik::proc::P_exec_connections {

enum Code : int {
    Sessions = 2,    // the connections open on the database
    EndSession = 3,  // one connection ended
};

}  // namespace dorvik::proc::P_exec_connections

namespace proc = dorvik::proc;
