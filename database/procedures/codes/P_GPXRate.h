// The operation codes (@R) of P_GPXRate, shared by the procedure and its callers.
// Tariffs by track.
#pragma once

namespace dorvik::proc::P_GPXRate {

enum Code : int {
    All = 4,  // every row of every tariff
};

}  // namespace dorvik::proc::P_GPXRate

namespace proc = dorvik::proc;
