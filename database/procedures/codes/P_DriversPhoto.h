// The operation codes (@R) of P_DriversPhoto, shared by the procedure and its callers.
// Drivers' photos: the photo server's side and the operators' review.
#pragma once

namespace dorvik::proc::P_DriversPhoto {

enum Code : int {
    OfDriver = 1,       // a driver's photos, newest first
    Unchecked = 2,      // drivers with photos nobody has looked at
    Checked = 3,        // a photo looked at
    Admit = 4,          // a photo admitted
    Refuse = 5,         // a photo refused
    File = 6,           // the stored file of a photo and its driver
    CheckLogin = 7,     // a driver's application login, checked for the photo server
    Register = 8,       // a new photo uploaded by a driver
    CarMainPhoto = 10,  // the photo becomes its car's main photo
    LockReview = 11,    // a photo review being looked at
};

}  // namespace dorvik::proc::P_DriversPhoto

namespace proc = dorvik::proc;
