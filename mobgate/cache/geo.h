// Town geography the drivers' server keeps in memory: the neighbour zones an order may be
// offered across, the polygon of every zone and the JSON text of all polygon points the
// drivers' applications draw. With them a driver's position finds its parking.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mobgate/cache/orders.h"
#include "mobgate/cache/reload_step.h"

namespace mobgate {

struct NearZonePair {
    int ZoneMain = 0;
    int ZoneNear = 0;
    bool Seen = false;
};

struct ZoneRectPoint {
    double lat = 0, lon = 0;
    int Zone = 0;
    int GeoRegion = 0;
    int UniKey = 0;
    bool Seen = false;
};

// How a position finds its parking (the setting JGPSAutoAlign).
enum GpsAutoAlign { kNearestCentre = 0, kWithinRadius = 1, kInsidePolygon = 2 };

class GeoLists {
  public:
    // A pair is directed: (A, B) lets an order of zone A reach drivers in zone B.
    std::vector<NearZonePair> NearZoneList;
    // The corner points of every zone in the order their rows first arrived.
    std::vector<ZoneRectPoint> ZoneRectPointList;
    // One point per zone: which geo region the zone belongs to (parkings by region only).
    std::vector<ZoneRectPoint> ZoneRegionList;
    // Every polygon point as the text the applications get; empty until the first pass.
    std::string ZoneRectListJSON;

    // The loaders of the settings timer; a failed pass leaves everything as it was.
    bool GetNearZoneListFromDatabase();
    bool GetZoneRectPointListFromDatabase(int jParkType);
    // The same, read apart from their apply.
    ReloadStep GetNearZoneListFromDatabaseStep();
    // The parking type is taken when the step is applied: the settings read in the same pass
    // before it count.
    ReloadStep GetZoneRectPointListFromDatabaseStep(const int& jParkType);

    // One pass over rows already read (the loaders' second half).
    void ApplyNearZoneRows(const std::vector<NearZonePair>& rows);
    void ApplyZoneRectRows(const std::vector<ZoneRectPoint>& rows, int jParkType);

    bool IsNearZone(int zoneMain, int zoneNear) const;
    // Inside the zone's polygon by the non-zero winding rule, or by the even-odd rule; a
    // zone of fewer than three points contains nothing.
    bool IsPointInZone(int zone, double lon, double lat) const;
    bool IsPointInZoneEvenOdd(int zone, double lon, double lat) const;
    // The parking of a position among `points` (zones, or geo regions when jParkType is
    // 1); 0 when none.
    int FindGeoPointByPosition(const std::vector<GeoPointRecord>& points, int jGPSAutoAlign, int jParkType,
                               double lat, double lon) const;
    std::string FormatZoneRectListJSON() const;

  private:
    struct Polygon {
        std::vector<double> lon, lat;  // corners in list order
        double minLon = 0, maxLon = 0, minLat = 0, maxLat = 0;
        // A point strictly outside the box is outside under both rules.
        bool OutsideBox(double x, double y) const {
            return x < minLon || x > maxLon || y < minLat || y > maxLat;
        }
    };
    const Polygon* ZonePolygon(int zone) const;
    void RebuildPolygons();
    void RebuildNearIndex();

    std::unordered_map<int, Polygon> polygons_;
    std::unordered_set<long long> nearPairs_;
};

}  // namespace mobgate
