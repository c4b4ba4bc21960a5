#include "addrtool/zones.h"

namespace addrtool {

bool PointInPolygon(int n, double lat, double lon, const double* lats, const double* lons) {
    int count = 0;
    bool onRay = false;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const double latI = lats[i], latJ = lats[j], lonI = lons[i], lonJ = lons[j];
        if (latI == latJ || (latI > lat && latJ > lat) || (latI < lat && latJ < lat))
            continue;
        if (latJ == lat && lonJ < lon) {
            // The edge ends on the ray: remember from which side it came.
            onRay = latI < lat;
            continue;
        }
        if (latI == lat && lonI < lon) {
            // The edge leaves the ray: a crossing only when it goes on to the other side.
            if ((latJ > lat && onRay) || (latJ < lat && !onRay))
                ++count;
            continue;
        }
        const double x = lonI + (lonJ - lonI) * (lat - latI) / (latJ - latI);
        if (x < lon)
            ++count;
    }
    return count % 2 == 1;
}

std::int32_t FindZoneForPoint(const std::vector<std::int32_t>& zoneOrder,
                              const std::vector<ZoneVertex>& vertices, double lat, double lon) {
    std::vector<double> lats, lons;
    for (std::int32_t zone : zoneOrder) {
        lats.clear();
        lons.clear();
        for (const ZoneVertex& v : vertices) {
            if (v.Zone != zone)
                continue;
            lats.push_back(v.lat);
            lons.push_back(v.lon);
        }
        if (PointInPolygon(static_cast<int>(lats.size()), lat, lon, lats.data(), lons.data()))
            return zone;
    }
    return 0;
}

}  // namespace addrtool
