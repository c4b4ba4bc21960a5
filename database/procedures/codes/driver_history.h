// The operation code (@R) of the driver history lists, shared by the procedures of that shape
// (P_DriverOnlineHistory, P_DriverJournal, P_DriverPhotoHistory) and their callers.
#pragma once

namespace dorvik::proc::driver_history {

enum Code : int {
    OfDriver = 1,  // one driver's rows, newest first unless the caller sorts
};

}  // namespace dorvik::proc::driver_history

namespace proc = dorvik::proc;
