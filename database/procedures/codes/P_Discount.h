// The operation codes (@R) of P_Discount, shared by the procedure and its callers.
// Discount rules (promotions), VIP clients' discounts taken from them and the clean-up of unused ones.
#pragma once

namespace dorvik::proc::P_Discount {

enum Code : int {
    Rules = 1,                // the discount rules (promotions)
    ChangeRule = 2,           // a rule changed
    AddRule = 3,              // a new rule; its key comes back
    DeleteRule = 4,           // a rule deleted
    VipDiscounts = 5,         // a VIP client's discounts
    RuleNames = 6,            // the rules' names, for choosing one
    AddVipDiscount = 7,       // a VIP client's discount entered by hand
    ChangeVipDiscount = 8,    // a VIP client's discount changed
    DeleteVipDiscount = 9,    // a VIP client's discount deleted
    BlockVipDiscount = 10,    // a VIP client's discount blocked
    UnblockVipDiscount = 11,  // a VIP client's discount unblocked
    Remains = 12,             // what is left of each promotion for a VIP client
    DeleteUnused = 13,        // the unused discounts of ended promotions deleted
    BlockUnused = 14,         // the unused discounts of ended promotions blocked
};

}  // namespace dorvik::proc::P_Discount

namespace proc = dorvik::proc;
