// The operation codes (@R) of P_LngMessages, shared by the procedure and its callers.
// Messages in the drivers' languages.
#pragma once

namespace dorvik::proc::P_LngMessages {

enum Code : int {
    List = 1,  // every message
};

}  // namespace dorvik::proc::P_LngMessages

namespace proc = dorvik::proc;
