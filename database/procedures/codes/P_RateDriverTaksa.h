// The operation codes (@R) of P_RateDriverTaksa, shared by the procedure and its callers.
// Additional driver charges of a tariff, by period.
#pragma once

namespace dorvik::proc::P_RateDriverTaksa {

enum Code : int {
    List = 1,    // the additional driver charges of a tariff
    Add = 2,     // a new charge; its key comes back
    One = 3,     // one charge
    Change = 4,  // a charge changed
};

}  // namespace dorvik::proc::P_RateDriverTaksa

namespace proc = dorvik::proc;
