// The operation codes (@R) of P_ADS, shared by the procedure and its callers.
// Announcements.
#pragma once

namespace dorvik::proc::P_ADS {

enum Code : int {
    InForce = 5,  // the announcements in force for one audience
};

}  // namespace dorvik::proc::P_ADS

namespace proc = dorvik::proc;
