// The operation codes (@R) of P_DRIVERS, shared by the procedure and its callers.
// Drivers: the office's list, the card, the holder of a taxi number, dismissal and the balance figures.
#pragma once

namespace dorvik::proc::P_DRIVERS {

enum Code : int {
    List = 1,           // the office's list with the caller's conditions and sort
    Save = 2,           // the card saved
    Create = 3,         // a new, empty driver for the card (with the default tariffs when asked)
    DropNew = 4,        // the new driver of a cancelled card removed
    One = 5,            // one driver with his live state
    WorkingByName = 6,  // working drivers by name with their current car
    Recalculate = 7,    // the balance and deposit summed again and the month's balance stored
    Duplicates = 8,     // another driver with the same login, licence, passport or name
    ByState = 9,        // drivers of one working state with their call signs and cars
    Dismiss = 10,       // a dismissed driver leaves the line and his call signs end
    Names = 11,         // every driver's name and call sign, or one driver's
    OfTaxiNum = 12,     // the driver holding a taxi number at a date
    Balance = 13,       // the current balance and remaining deposit
};

}  // namespace dorvik::proc::P_DRIVERS

namespace proc = dorvik::proc;
