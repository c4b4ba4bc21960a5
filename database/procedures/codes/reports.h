// The operation codes (@R) of reports, shared by the procedure and its callers.
// The data of the printed period reports and statements; every code only reads.
#pragma once

namespace dorvik::proc::reports {

enum Code : int {
    ByCallSign = 1,     // per call sign: orders and their sum
    ByOperator = 2,     // per operator: who entered the orders
    DriverOrders = 3,   // one driver's orders
    DoneRefused = 5,    // per call sign: done, refused and the sum
    DepositsAt = 6,     // working drivers' deposits as they stood at the period's start
    LeftWithDebt = 7,   // drivers who left with a debt
    Deposits = 8,       // working drivers' deposits now
    LegalPersons = 10,  // legal persons: their orders and sums
    RatePrices = 11,    // one tariff's prices
    VipClients = 14,    // VIP clients: orders and sums of the period
};

}  // namespace dorvik::proc::reports

namespace proc = dorvik::proc;
