// The operation codes (@R) of P_GridPatterns, shared by the procedure and its callers.
// Grid layouts: the columns of a form with their defaults and each user's own values.
#pragma once

namespace dorvik::proc::P_GridPatterns {

enum Code : int {
    Columns = 1,  // the form's columns in the user's order
    Write = 2,    // one column written for a user, or as everybody's default
    Delete = 3,   // a column removed from the form
    Reset = 4,    // the user's own values dropped: the defaults show again
};

}  // namespace dorvik::proc::P_GridPatterns

namespace proc = dorvik::proc;
