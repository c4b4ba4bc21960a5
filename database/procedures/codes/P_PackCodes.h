// The operation codes (@R) of P_PackCodes, shared by the procedure and its callers.
// PIN codes of prepaid packs.
#pragma once

namespace dorvik::proc::P_PackCodes {

enum Code : int {
    ApplyToOrder = 17,   // a PIN a driver applies to his order
    PassengerAsks = 30,  // a passenger's application asks about a PIN
};

}  // namespace dorvik::proc::P_PackCodes

namespace proc = dorvik::proc;
