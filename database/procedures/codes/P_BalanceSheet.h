// The operation codes (@R) of P_BalanceSheet, shared by the procedure and its callers.
// The monthly balance sheet of drivers: each driver's balance at the start and end of each closed month.
#pragma once

namespace dorvik::proc::P_BalanceSheet {

enum Code : int {
    Months = 1,              // the months of every driver summed, with the caller's conditions and sort
    Recalculate = 2,         // a driver's months written again from his first one
    RecalculateFrom = 3,     // a driver's months written again from a given month
    ClosePreviousMonth = 4,  // a driver's months written up to the previous calendar month
    DriverMonths = 5,        // the months of one driver
    UnclosedDrivers = 6,     // how many drivers lack a row of the previous month
};

}  // namespace dorvik::proc::P_BalanceSheet

namespace proc = dorvik::proc;
