// The operation codes (@R) of zone_up, shared by the procedure and its callers.
// Zones.
#pragma once

namespace dorvik::proc::zone_up {

enum Code : int {
    Neighbours = 24,  // every neighbour pair
    Polygons = 29,    // the zones' polygons
};

}  // namespace dorvik::proc::zone_up

namespace proc = dorvik::proc;
