// The operation codes (@R) of P_Discount, shared by the procedure and its callers.
// Discount rules (promotions), VIP clients' discounts taken from them and the clean-up of unused ones.
#pragma once

#include "database/procedures/codes/client_discounts.h"

namespace dorvik::proc::P_Discount {

enum Code : int {
    Rules = 1,                                       // the discount rules (promotions)
    ChangeRule = 2,                                  // a rule changed
    AddRule = 3,                                     // a new rule; its key comes back
    DeleteRule = 4,                                  // a rule deleted
    VipDiscounts = client_discounts::List,           // a VIP client's discounts
    RuleNames = 6,                                   // the rules' names, for choosing one
    AddVipDiscount = client_discounts::Add,          // a VIP client's discount entered by hand
    ChangeVipDiscount = client_discounts::Save,      // a VIP client's discount changed
    DeleteVipDiscount = client_discounts::Delete,    // a VIP client's discount deleted
    BlockVipDiscount = client_discounts::Block,      // a VIP client's discount blocked
    UnblockVipDiscount = client_discounts::Unblock,  // a VIP client's discount unblocked
    Remains = 12,                                    // what is left of each promotion for a VIP client
    DeleteUnused = 13,                               // the unused discounts of ended promotions deleted
    BlockUnused = 14,                                // the unused discounts of ended promotions blocked
};

}  // namespace dorvik::proc::P_Discount

namespace proc = dorvik::proc;
