// The operation codes (@R) of Street_up, shared by the procedure and its callers.
// Streets with their zone and geo region.
#pragma once

namespace dorvik::proc::Street_up {

enum Code : int {
    List = 1,    // the streets
    Save = 2,    // a street's row written
    New = 3,     // an empty, hidden row for the street card to fill
    Delete = 4,  // a street's row
};

}  // namespace dorvik::proc::Street_up

namespace proc = dorvik::proc;
