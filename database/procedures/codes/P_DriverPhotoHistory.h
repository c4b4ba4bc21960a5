// The operation code (@R) of P_DriverPhotoHistory, shared by the procedure and its callers.
// The history of the review actions on drivers' photos.
// A driver history list: its code is the shape's.
#pragma once

#include "database/procedures/codes/driver_history.h"

namespace dorvik::proc {

namespace P_DriverPhotoHistory = driver_history;

}  // namespace dorvik::proc

namespace proc = dorvik::proc;
