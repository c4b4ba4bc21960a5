// The operation codes (@R) of P_CashOUT, shared by the procedure and its callers.
// Payments out to clients' phone accounts: queued by the desktop program, moved on by an outside sender.
#pragma once

namespace dorvik::proc::P_CashOUT {

enum Code : int {
    List = 1,             // the payments out
    Change = 2,           // a payment's comment changed
    Add = 3,              // a new payment, queued to be sent; its key comes back
    Delete = 4,           // a payment deleted
    One = 5,              // one payment
    SendAgain = 9,        // a payment sent again, in the states that allow it
    Cancel = 10,          // a payment cancelled, in the states that allow it
    StateNames = 11,      // the names of the payment states
    CarrierOfPhone = 12,  // the carrier of a phone number: its shop key and name
};

}  // namespace dorvik::proc::P_CashOUT

namespace proc = dorvik::proc;
