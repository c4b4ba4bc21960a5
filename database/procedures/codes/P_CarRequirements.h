// The operation codes (@R) of P_CarRequirements, shared by the procedure and its callers.
// Requirements orders make of cars.
#pragma once

namespace dorvik::proc::P_CarRequirements {

enum Code : int {
    List = 1,         // every requirement
    CarValues = 14,   // the values of every car
    OpenOrders = 15,  // the requirements of the orders not closed
    WebRequest = 22,  // a kind a web request asks for, once per request
};

}  // namespace dorvik::proc::P_CarRequirements

namespace proc = dorvik::proc;
