// The operation codes (@R) of P_TAXI_DR, shared by the procedure and its callers.
// Taxi numbers (call signs) given to drivers for a period.
#pragma once

namespace dorvik::proc::P_TAXI_DR {

enum Code : int {
    DriverPeriods = 1,   // the periods of a driver
    Save = 2,            // a period rewritten
    NewPeriod = 3,       // a new period; colliding periods of others end where it begins
    DriverOfNumber = 6,  // the driver a call sign belongs to at a moment, with why he may not take it
    Assign = 8,          // a call sign given to a driver unless another holds it then
    OpenPeriods = 9,     // a driver's numbers not ended yet, in the order they begin
    OrderDriver = 10,    // the driver holding an order now
    EndNow = 11,         // the open period ends now
};

}  // namespace dorvik::proc::P_TAXI_DR

namespace proc = dorvik::proc;
