// The zones' polygons drawn on the map and kept in the database.
#pragma once

#include <cstdint>

namespace dorvik::desktop {

// The map stores zone polygons only for a user who may both change and create zones.
bool MayDrawZones();
void ClearZoneRect(std::int32_t zone);
void AddZoneRectPoint(std::int32_t zone, double lat, double lon);

}  // namespace dorvik::desktop
