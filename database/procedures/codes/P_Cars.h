// The operation codes (@R) of P_Cars, shared by the procedure and its callers.
// Cars of the service: the list, the car card's writes, the drivers allowed to use a car and
// the driver working on it.
#pragma once

namespace dorvik::proc::P_Cars {

enum Code : int {
    List = 1,          // every car with its transport type and current driver
    Create = 2,        // a new, empty car for the card
    Save = 3,          // the card saved
    Delete = 4,        // the car with its links; its drivers lose it
    OfDriver = 5,      // the driver's current car and the call sign last used with it
    LinkDriver = 6,    // a driver allowed to use the car
    UnlinkDriver = 7,  // a driver no longer allowed to use the car
    Assign = 8,        // the driver works on the car from now on
    One = 9,           // one car for the card
    DriverCars = 10,   // which cars each driver may use
    Choose = 11,       // a driver chose one of his cars
};

}  // namespace dorvik::proc::P_Cars

namespace proc = dorvik::proc;
