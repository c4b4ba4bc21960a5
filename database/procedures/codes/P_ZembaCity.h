// The operation codes (@R) of P_ZembaCity, shared by the procedure and its callers.
// Cities and taxi services of the order exchange.
#pragma once

namespace dorvik::proc::P_ZembaCity {

enum Code : int {
    Cities = 1,        // the exchange's cities
    TaxiServices = 2,  // the exchange's taxi services
};

}  // namespace dorvik::proc::P_ZembaCity

namespace proc = dorvik::proc;
