// The operation codes (@R) of P_DriverCardLog, shared by the procedure and its callers.
// The history of changes of a driver's card: who changed it, when and what.
#pragma once

namespace dorvik::proc::P_DriverCardLog {

enum Code : int {
    List = 1,  // a driver card's changes
    Add = 2,   // a change of the card written down
};

}  // namespace dorvik::proc::P_DriverCardLog

namespace proc = dorvik::proc;
