// The operation code (@R) of P_DriverJournal, shared by the procedure and its callers.
// The journal of a driver's application: logins, refusals, skipped and taken orders.
#pragma once

namespace dorvik::proc::P_DriverJournal {

enum Code : int {
    List = 1,  // one driver's journal
};

}  // namespace dorvik::proc::P_DriverJournal

namespace proc = dorvik::proc;
