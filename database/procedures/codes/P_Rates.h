// The operation codes (@R) of P_Rates, shared by the procedure and its callers.
// Tariffs.
#pragma once

namespace dorvik::proc::P_Rates {

enum Code : int {
    ExitTypes = 16,  // the exit types drivers may choose, per tariff
};

}  // namespace dorvik::proc::P_Rates

namespace proc = dorvik::proc;
