// Which zone polygon holds a point: the test the zone binding of houses rests on.
#pragma once

#include <cstdint>
#include <vector>

namespace addrtool {

struct ZoneVertex {
    std::int32_t Zone = 0;
    double lat = 0;
    double lon = 0;
};

// Even-odd crossings of a ray from the point toward smaller longitudes. A vertex on the
// ray counts once where the polygon passes through it and zero times or twice where it
// only touches it. No vertices: outside.
bool PointInPolygon(int n, double lat, double lon, const double* lats, const double* lons);

// The first zone of `zoneOrder` whose polygon (its vertices in list order) holds the
// point; 0 when none does.
std::int32_t FindZoneForPoint(const std::vector<std::int32_t>& zoneOrder,
                              const std::vector<ZoneVertex>& vertices, double lat, double lon);

}  // namespace addrtool
