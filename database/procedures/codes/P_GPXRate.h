// The operation codes (@R) of P_GPXRate, shared by the procedure and its callers.
// Price rows of the GPS taximeter of a tariff.
#pragma once

namespace dorvik::proc::P_GPXRate {

enum Code : int {
    OfRate = 1,  // one tariff's rows
    Add = 2,     // a row added to a tariff
    Save = 3,    // a row's price, range and zone rewritten
    All = 4,     // every row of every tariff
    Delete = 5,  // a row removed
};

}  // namespace dorvik::proc::P_GPXRate

namespace proc = dorvik::proc;
