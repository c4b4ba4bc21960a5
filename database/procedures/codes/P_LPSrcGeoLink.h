// The operation codes (@R) of P_LPSrcGeoLink, shared by the procedure and its callers.
// Taxi services per region.
#pragma once

namespace dorvik::proc::P_LPSrcGeoLink {

enum Code : int {
    Enabled = 5,  // the enabled taxi services of every region
};

}  // namespace dorvik::proc::P_LPSrcGeoLink

namespace proc = dorvik::proc;
