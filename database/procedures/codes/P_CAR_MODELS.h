// The operation codes (@R) of P_CAR_MODELS, shared by the procedure and its callers.
// Makes and models a car can be: a dictionary the car card and the cars filter choose from.
#pragma once

namespace dorvik::proc::P_CAR_MODELS {

enum Code : int {
    List = 1,    // every model
    Add = 2,     // a new model
    Save = 3,    // a model renamed
    Delete = 4,  // a model deleted; its cars keep no dangling key
};

}  // namespace dorvik::proc::P_CAR_MODELS

namespace proc = dorvik::proc;
