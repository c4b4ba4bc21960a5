// The operation codes (@R) of P_WEB_LIST, shared by the procedure and its callers.
// The web orders not closed.
#pragma once

namespace dorvik::proc::P_WEB_LIST {

enum Code : int {
    Open = 1,  // every web order not closed
};

}  // namespace dorvik::proc::P_WEB_LIST

namespace proc = dorvik::proc;
