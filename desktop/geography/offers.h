// What the geography offers the modules above it, with the route calculator from a track
// the order card embeds.
#pragma once

#include <cstdint>

#include "desktop/geography/gpx_calc.h"

namespace dorvik::desktop {

// The regions (cities) of a taxi service, or all of them for service 0; the key chosen, else 0.
std::int32_t PickGeoRegion(std::int32_t taxiService, std::int32_t preselect);

}  // namespace dorvik::desktop
