// The operation codes (@R) of P_Phone_Patterns, shared by the procedure and its callers.
// Number rewrite rules for the telephone lines, the SMS service and the voice robot.
#pragma once

namespace dorvik::proc::P_Phone_Patterns {

enum Code : int {
    List = 1,    // the number rewrite rules
    Add = 2,     // a new rule; its key comes back
    Change = 3,  // a rule changed
    Delete = 4,  // a rule deleted
    Try = 5,     // the card's rule tried on a sample number before it is stored
    Apply = 6,   // the first rule of the direction and uses asked for that applies to a number
};

}  // namespace dorvik::proc::P_Phone_Patterns

namespace proc = dorvik::proc;
