// The operation codes (@R) of P_DiscountPhone, shared by the procedure and its callers.
// Discounts bound to a client's telephone number: the one in force, the list, what is left of each, and the
// discounts entered or changed by hand.
#pragma once

namespace dorvik::proc::P_DiscountPhone {

enum Code : int {
    InForce = 1,   // the discount of a number in force
    Rule = 2,      // the rule of one discount
    List = 5,      // the discounts of a number, newest first unless the caller sorts
    Add = 7,       // a discount entered by hand
    Save = 8,      // a discount changed
    Delete = 9,    // a discount deleted
    Block = 10,    // a discount blocked
    Unblock = 11,  // a discount unblocked
    Left = 12,     // what is left of each discount of a number, with the trips made on it
};

}  // namespace dorvik::proc::P_DiscountPhone

namespace proc = dorvik::proc;
