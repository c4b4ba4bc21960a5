// The operation codes (@R) of P_Order_Change_OrderPlace, shared by the procedure and its callers.
// An order's state or payment changed outside an operator's card.
#pragma once

namespace dorvik::proc::P_Order_Change_OrderPlace {

enum Code : int {
    DistributionEnded = 2,  // the distribution ended: the order goes to the state its last circle names
    HourlyPay = 3,          // the driver switched his order to hourly payment
    KilometrePay = 4,       // or to payment by kilometres
};

}  // namespace dorvik::proc::P_Order_Change_OrderPlace

namespace proc = dorvik::proc;
