// The operation codes (@R) of P_Parkings, shared by the procedure and its callers.
// The places drivers stand in queues at.
#pragma once

namespace dorvik::proc::P_Parkings {

enum Code : int {
    GeoRegions = 1,  // geo regions
    Zones = 2,       // zones
};

}  // namespace dorvik::proc::P_Parkings

namespace proc = dorvik::proc;
