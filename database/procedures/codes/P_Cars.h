// The operation codes (@R) of P_Cars, shared by the procedure and its callers.
// Cars.
#pragma once

namespace dorvik::proc::P_Cars {

enum Code : int {
    List = 1,         // every car
    DriverCars = 10,  // which cars each driver may use
    Choose = 11,      // a driver chose one of his cars
};

}  // namespace dorvik::proc::P_Cars

namespace proc = dorvik::proc;
