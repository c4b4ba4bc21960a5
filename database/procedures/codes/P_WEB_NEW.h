// The operation codes (@R) of P_WEB_NEW, shared by the procedure and its callers.
// The passengers' applications: accounts, web orders and what passengers do with them.
#pragma once

namespace dorvik::proc::P_WEB_NEW {

enum Code : int {
    NewRequest = 1,         // a new web order without a PIN
    NewRequestWithPin = 2,  // a new web order paid by a PIN
    PinChecked = 3,         // an application asked whether a PIN is good
    NewCode = 4,            // a login code sent to a phone
    ChangedAccounts = 5,    // accounts changed since @UpdateDate
    Cancel = 7,             // the passenger cancelled his order
    Previous = 8,           // the passenger's previous orders
    CallDriver = 9,         // the client called the driver
    Details = 10,           // one order's details for its passenger
    OneOrder = 11,          // one web order, open or not
    CannotSeeCar = 12,      // the client cannot see the car that waits for him
    CodeUsed = 13,          // a login code used
};

}  // namespace dorvik::proc::P_WEB_NEW

namespace proc = dorvik::proc;
