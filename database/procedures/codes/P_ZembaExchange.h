// The operation codes (@R) of P_ZembaExchange, shared by the procedure and its callers.
// Connections to order-exchange servers, as the administrators keep them.
#pragma once

namespace dorvik::proc::P_ZembaExchange {

enum Code : int {
    Providers = 1,      // the exchange providers
    List = 2,           // the connections
    Add = 3,            // a new connection
    Save = 4,           // a connection changed
    TogglePublish = 5,  // publishing on or off for one connection
};

}  // namespace dorvik::proc::P_ZembaExchange

namespace proc = dorvik::proc;
