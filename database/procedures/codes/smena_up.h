// The operation codes (@R) of smena_up, shared by the procedure and its callers.
// Work shifts (brigades) of the office's employees.
#pragma once

namespace dorvik::proc::smena_up {

enum Code : int {
    List = 1,  // every shift
    Save = 2,  // a shift renamed
    Add = 3,   // a new shift
};

}  // namespace dorvik::proc::smena_up

namespace proc = dorvik::proc;
