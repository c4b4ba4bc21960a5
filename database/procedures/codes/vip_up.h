// The operation codes (@R) of vip_up, shared by the procedure and its callers.
// VIP clients and their discounts.
#pragma once

namespace dorvik::proc::vip_up {

enum Code : int {
    List = 1,           // the clients with their numbers
    Save = 2,           // a client's card written
    New = 3,            // an empty client for the card to fill
    Delete = 4,         // a client; his numbers stay in the directory
    WithDiscount = 5,   // one client with the discount in force
    HighestNumber = 6,  // the highest client number given, NULL when none
    OfPhone = 7,        // the enabled client of a number, NULL when none
    DiscountRule = 8,   // the rule of one discount
};

}  // namespace dorvik::proc::vip_up

namespace proc = dorvik::proc;
