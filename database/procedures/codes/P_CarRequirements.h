// The operation codes (@R) of P_CarRequirements, shared by the procedure and its callers.
// Requirements orders make of cars: the kinds, what each car has, and what each order and web request asks
// for.
#pragma once

namespace dorvik::proc::P_CarRequirements {

enum Code : int {
    List = 1,             // every requirement
    Save = 2,             // a requirement renamed or its range changed
    Add = 3,              // a new requirement
    Delete = 4,           // a requirement deleted from every car and order too
    OfCar = 5,            // every requirement, with one car's value where the car has it
    TakeFromCar = 6,      // a requirement taken off a car
    GiveToCar = 7,        // a requirement given to a car, once per car
    SaveCarValue = 8,     // a car's value of a requirement changed
    OfOrder = 10,         // every requirement, with one order's value where the order asks for it
    TakeFromOrder = 11,   // a requirement taken off an order
    GiveToOrder = 12,     // a requirement an order asks for, once per order
    SaveOrderValue = 13,  // an order's value of a requirement changed
    CarValues = 14,       // the values of every car
    OpenOrders = 15,      // the requirements of the orders not closed
    OfWebRequest = 20,    // every requirement, with a web request's value where the request asks for it
    WebRequest = 22,      // a kind a web request asks for, once per request
};

}  // namespace dorvik::proc::P_CarRequirements

namespace proc = dorvik::proc;
