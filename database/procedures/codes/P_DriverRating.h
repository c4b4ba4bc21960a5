// The operation codes (@R) of P_DriverRating, shared by the procedure and its callers.
// Drivers' ratings: the rules, each driver's value of each rule, the recalculation of the automatic rules
// from the orders, and the journal of every change of a value.
#pragma once

namespace dorvik::proc::P_DriverRating {

enum Code : int {
    Rules = 1,           // every rule with its type's and tasks' names
    AddRule = 2,         // a new rule, keyed from 100 up; its key comes back
    ChangeRule = 3,      // a rule changed
    DeleteRule = 4,      // a rule deleted with its values and journal; the office's default rules stay
    DriverValues = 5,    // one driver's value of every enabled rule; a missing value is made 0
    SetDriverValue = 6,  // a driver's value changed by its value row
    RecalcDriver = 7,    // the automatic rules recalculated for one driver
    RecalcAll = 8,       // the automatic rules recalculated for every working driver
    RuleValues = 9,      // every working driver's value of one rule
    SetValue = 10,       // a driver's value of one rule set
    RecalcRule = 11,     // one automatic rule recalculated for every working driver
    ZeroRule = 12,       // every driver's value of one rule made 0
    ForDriver = 13,      // the rating items a driver's application shows him
    Journal = 14,        // the changes of one driver's values, newest first
};

}  // namespace dorvik::proc::P_DriverRating

namespace proc = dorvik::proc;
