// The operation codes (@R) of P_ARobot, shared by the procedure and its callers.
// Calls the robot or an operator makes on someone's behalf.
#pragma once

namespace dorvik::proc::P_ARobot {

enum Code : int {
    CallClient = 9,      // call the client of an order
    DriverAsks = 10,     // a driver asks an operator to call him
    PassengerAsks = 11,  // a passenger asks an operator to call him
    CallDriver = 12,     // a passenger asks the robot to call the driver of his web order
};

}  // namespace dorvik::proc::P_ARobot

namespace proc = dorvik::proc;
