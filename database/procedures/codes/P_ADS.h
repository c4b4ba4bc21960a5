// The operation codes (@R) of P_ADS, shared by the procedure and its callers.
// Announcements for the employees, the drivers and the client organisations.
#pragma once

namespace dorvik::proc::P_ADS {

enum Code : int {
    List = 1,     // the announcements with the caller's conditions
    Add = 2,      // a new announcement
    Save = 3,     // an announcement rewritten; its author stays
    Delete = 4,   // an announcement removed
    InForce = 5,  // the announcements in force for one audience
};

}  // namespace dorvik::proc::P_ADS

namespace proc = dorvik::proc;
