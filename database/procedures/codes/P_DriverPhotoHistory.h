// The operation codes (@R) of P_DriverPhotoHistory, shared by the procedure and its callers.
// The history of the review actions on drivers' photos.
#pragma once

namespace dorvik::proc::P_DriverPhotoHistory {

enum Code : int {
    History = 1,  // the review actions on a driver's photos
};

}  // namespace dorvik::proc::P_DriverPhotoHistory

namespace proc = dorvik::proc;
