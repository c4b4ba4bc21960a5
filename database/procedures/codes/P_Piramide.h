// The operation codes (@R) of P_Piramide, shared by the procedure and its callers.
// The referral scheme: its periods and the subscribers a driver brought in.
#pragma once

namespace dorvik::proc::P_Piramide {

enum Code : int {
    Periods = 1,           // the scheme's periods
    AddPeriod = 2,         // a new period
    SavePeriod = 3,        // a period rewritten
    Subscribers = 4,       // the subscribers of a driver
    AddSubscriber = 5,     // a driver becomes a subscriber of another; 0 when he already is one
    RemoveSubscriber = 6,  // a subscriber leaves his referrer
    Members = 7,           // every driver in the scheme with his referrer and his subscribers' number
};

}  // namespace dorvik::proc::P_Piramide

namespace proc = dorvik::proc;
