// The operation codes (@R) of the car dictionaries, shared by the procedures of that shape (P_Colors,
// P_CAR_MODELS) and their callers: a key, a name, and the car column that refers to an entry.
#pragma once

namespace dorvik::proc::car_dictionary {

enum Code : int {
    List = 1,    // every entry
    Add = 2,     // a new entry
    Save = 3,    // an entry renamed
    Delete = 4,  // an entry deleted; its cars keep no dangling key
};

}  // namespace dorvik::proc::car_dictionary

namespace proc = dorvik::proc;
