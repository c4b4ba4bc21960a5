// The operation codes (@R) of P_GPX, shared by the procedure and its callers.
// The taximeter calculation rows of an order and its GPS track.
#pragma once

namespace dorvik::proc::P_GPX {

enum Code : int {
    OfOrder = 1,          // the track of an order
    Store = 2,            // a track stored
    CalcTypes = 3,        // the calculation types, for a row's card
    Save = 4,             // a row of the order rewritten
    Delete = 5,           // a row removed
    TrackPoints = 6,      // the order's GPS points
    TariffCalcTypes = 7,  // the calculation types, for the tariff editor
};

}  // namespace dorvik::proc::P_GPX

namespace proc = dorvik::proc;
