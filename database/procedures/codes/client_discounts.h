// The operation codes (@R) a client's discounts answer alike whoever owns them, a VIP client
// (P_Discount) or a telephone number (P_DiscountPhone): shared by both procedures and their callers.
#pragma once

namespace dorvik::proc::client_discounts {

enum Code : int {
    List = 5,      // one owner's discounts, newest first unless the caller sorts
    Add = 7,       // a discount entered by hand
    Save = 8,      // a discount changed
    Delete = 9,    // a discount deleted
    Block = 10,    // a discount blocked
    Unblock = 11,  // a discount unblocked
};

}  // namespace dorvik::proc::client_discounts

namespace proc = dorvik::proc;
