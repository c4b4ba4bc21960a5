// The operation codes (@R) of P_CAR_MODELS, shared by the procedure and its callers.
// Makes and models a car can be: a dictionary the car card and the cars filter choose from.
// A car dictionary: its codes are the shape's.
#pragma once

#include "database/procedures/codes/car_dictionary.h"

namespace dorvik::proc {

namespace P_CAR_MODELS = car_dictionary;

}  // namespace dorvik::proc

namespace proc = dorvik::proc;
