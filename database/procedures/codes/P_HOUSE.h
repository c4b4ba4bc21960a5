// The operation codes (@R) of P_HOUSE, shared by the procedure and its callers.
// Houses.
#pragma once

namespace dorvik::proc::P_HOUSE {

enum Code : int {
    PickupPosition = 5,  // where a driver picked a passenger up
};

}  // namespace dorvik::proc::P_HOUSE

namespace proc = dorvik::proc;
