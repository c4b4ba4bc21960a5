// The operation codes (@R) of P_ROUTES_BY_PHONE, shared by the procedure and its callers.
// A client number's saved routes: listed by use, added, changed and deleted.
#pragma once

namespace dorvik::proc::P_ROUTES_BY_PHONE {

enum Code : int {
    List = 1,    // a number's routes, the most used first
    Add = 2,     // a new route
    Save = 3,    // a route changed
    Delete = 4,  // a route deleted
};

}  // namespace dorvik::proc::P_ROUTES_BY_PHONE

namespace proc = dorvik::proc;
