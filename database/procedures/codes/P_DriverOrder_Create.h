// The operation codes (@R) of P_DriverOrder_Create, shared by the procedure and its callers.
// Orders drivers create.
#pragma once

namespace dorvik::proc::P_DriverOrder_Create {

enum Code : int {
    AtDriver = 2,  // an order a driver creates where he stands
};

}  // namespace dorvik::proc::P_DriverOrder_Create

namespace proc = dorvik::proc;
