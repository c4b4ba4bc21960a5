// The operation codes (@R) of P_DiscountPhone, shared by the procedure and its callers.
// Discounts bound to a client's telephone number: the one in force, the list, what is left of each, and the
// discounts entered or changed by hand.
#pragma once

#include "database/procedures/codes/client_discounts.h"

namespace dorvik::proc::P_DiscountPhone {

enum Code : int {
    InForce = 1,                          // the discount of a number in force
    Rule = 2,                             // the rule of one discount
    List = client_discounts::List,        // the discounts of a number, newest first unless the caller sorts
    Add = client_discounts::Add,          // a discount entered by hand
    Save = client_discounts::Save,        // a discount changed
    Delete = client_discounts::Delete,    // a discount deleted
    Block = client_discounts::Block,      // a discount blocked
    Unblock = client_discounts::Unblock,  // a discount unblocked
    Left = 12,  // what is left of each discount of a number, with the trips made on it
};

}  // namespace dorvik::proc::P_DiscountPhone

namespace proc = dorvik::proc;
