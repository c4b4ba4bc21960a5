// The operation codes (@R) of P_LPSrcGeoLink, shared by the procedure and its callers.
// Taxi services per region.
#pragma once

namespace dorvik::proc::P_LPSrcGeoLink {

enum Code : int {
    OfService = 1,  // the regions of a taxi service in their order
    Link = 2,       // a region linked to a service at a position, or moved there
    Unlink = 3,     // a region's link to a service removed
    All = 4,        // every link of a service to a region
    Enabled = 5,    // the enabled taxi services of every region
};

}  // namespace dorvik::proc::P_LPSrcGeoLink

namespace proc = dorvik::proc;
