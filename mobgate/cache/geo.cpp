/*
 * Keeps the zone neighbours and zone polygons in step with the database and answers where a
 * position lies. A reload step first reads rows into its own list, then an apply merges them into
 * the held list, drops the entries that did not come, and rebuilds what is derived from it: the
 * pair set, or the polygons and the JSON text. Queries read the derived data, so a change to a
 * list made outside the apply methods does not reach them until the next apply.
 */
#include "mobgate/cache/geo.h"
#include "database/procedures/codes/zone_up.h"
#include "mobgate/cache/server_properties.h"

#include <algorithm>
#include <cmath>

#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The casts to unsigned keep a negative second number from filling the upper half with ones. Order
// matters: (1, 2) gives 4294967298 and (2, 1) gives 8589934593, so a directed pair keeps its
// direction.
long long PairKey(int a, int b) {
    return (static_cast<long long>(static_cast<unsigned>(a)) << 32) | static_cast<unsigned>(b);
}

// One pass of a list whose entries keep their places: every entry of a key that came again
// takes the row's values, a new key goes to the end, and `Seen` tells which came.
template <class T, class Key>
void MergeSeen(std::vector<T>& list, const std::vector<T>& rows, Key key) {
    std::unordered_map<long long, std::vector<std::size_t>> at;
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].Seen = false;
        at[key(list[i])].push_back(i);
    }
    for (const T& r : rows) {
        auto& places = at[key(r)];
        if (places.empty()) {
            // Noted before the push, size() is the index the new entry gets; a later row with the
            // same key then overwrites that entry, so the last row wins.
            places.push_back(list.size());
            list.push_back(r);
        }
        for (std::size_t i : places) {
            list[i] = r;
            list[i].Seen = true;
        }
    }
}

// Entries whose rows did not come are dropped, one log line each; the others close up.
template <class T, class Describe>
void SweepUnseen(std::vector<T>& list, const std::string& removal, Describe describe) {
    // Works only right after MergeSeen has set the flags; erase_if keeps the order of those that
    // stay, which for polygon points is the order of the corners.
    std::erase_if(list, [&](const T& e) {
        if (e.Seen)
            return false;
        sk::WriteLog(removal + describe(e) + " deleted", 1);
        return true;
    });
}

}  // namespace

ReloadStep GeoLists::GetNearZoneListFromDatabaseStep() {
    return MakeReloadStep<std::vector<NearZonePair>>(
        "GetNearZoneListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<NearZonePair>& rows) {
            auto rs = c.open(db::Call("zone_up").set("@R", proc::zone_up::Neighbours));
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("ZoneMain").asInt32(), rs.value("ZoneNear").asInt32(), false});
        },
        [this](std::vector<NearZonePair>& rows) { ApplyNearZoneRows(rows); });
}

bool GeoLists::GetNearZoneListFromDatabase() {
    return RunReloadStep(GetNearZoneListFromDatabaseStep());
}

// The step keeps a reference to jParkType, so the caller's variable must still exist when the step
// is applied; a temporary would dangle.
ReloadStep GeoLists::GetZoneRectPointListFromDatabaseStep(const int& jParkType) {
    return MakeReloadStep<std::vector<ZoneRectPoint>>(
        "GetZoneRectPointListFromDatabase", "SQL: ",
        [](db::Connection& c, std::vector<ZoneRectPoint>& rows) {
            auto rs = c.open(db::Call("zone_up").set("@R", proc::zone_up::Polygons));
            for (rs.first(); !rs.eof(); rs.next()) {
                ZoneRectPoint p;
                p.UniKey = rs.value("UniKey").asInt32();
                p.Zone = rs.value("Zone").asInt32();
                p.GeoRegion = rs.value("GeoRegion").asInt32();
                p.lat = rs.value("lat").asDouble();
                p.lon = rs.value("lon").asDouble();
                rows.push_back(p);
            }
        },
        [this, &jParkType](std::vector<ZoneRectPoint>& rows) { ApplyZoneRectRows(rows, jParkType); });
}

bool GeoLists::GetZoneRectPointListFromDatabase(int jParkType) {
    const int parkType = jParkType;
    return RunReloadStep(GetZoneRectPointListFromDatabaseStep(parkType));
}

void GeoLists::ApplyNearZoneRows(const std::vector<NearZonePair>& rows) {
    MergeSeen(NearZoneList, rows, [](const NearZonePair& p) { return PairKey(p.ZoneMain, p.ZoneNear); });
    SweepUnseen(NearZoneList, "PROGRAM: near zone ", [](const NearZonePair& p) {
        return std::to_string(p.ZoneMain) + "/" + std::to_string(p.ZoneNear);
    });
    RebuildNearIndex();
}

// Region list, sweep, polygons and text follow in this order, since the last two must see only the
// points that stay. With any other parking type ZoneRegionList is left as it was.
void GeoLists::ApplyZoneRectRows(const std::vector<ZoneRectPoint>& rows, int jParkType) {
    MergeSeen(ZoneRectPointList, rows,
              [](const ZoneRectPoint& p) { return static_cast<long long>(p.UniKey); });
    if (jParkType == ParkType::GeoRegion) {
        // Built before the sweep: a point this pass removes can still stand for its zone.
        ZoneRegionList.clear();
        std::unordered_set<int> zones;
        for (const auto& p : ZoneRectPointList)
            if (zones.insert(p.Zone).second)
                ZoneRegionList.push_back(p);
    }
    SweepUnseen(ZoneRectPointList, "PROGRAM: ZoneRectPointList ",
                [](const ZoneRectPoint& p) { return std::to_string(p.UniKey); });
    RebuildPolygons();
    ZoneRectListJSON = FormatZoneRectListJSON();
}

void GeoLists::RebuildNearIndex() {
    nearPairs_.clear();
    for (const auto& p : NearZoneList) nearPairs_.insert(PairKey(p.ZoneMain, p.ZoneNear));
}

void GeoLists::RebuildPolygons() {
    polygons_.clear();
    for (const auto& p : ZoneRectPointList) {
        Polygon& poly = polygons_[p.Zone];
        // The box starts at the first corner: starting from the zero defaults would stretch it to
        // the point 0, 0.
        if (poly.lon.empty()) {
            poly.minLon = poly.maxLon = p.lon;
            poly.minLat = poly.maxLat = p.lat;
        }
        poly.lon.push_back(p.lon);
        poly.lat.push_back(p.lat);
        poly.minLon = std::min(poly.minLon, p.lon);
        poly.maxLon = std::max(poly.maxLon, p.lon);
        poly.minLat = std::min(poly.minLat, p.lat);
        poly.maxLat = std::max(poly.maxLat, p.lat);
    }
}

bool GeoLists::IsNearZone(int zoneMain, int zoneNear) const {
    return nearPairs_.count(PairKey(zoneMain, zoneNear)) != 0;
}

const GeoLists::Polygon* GeoLists::ZonePolygon(int zone) const {
    auto it = polygons_.find(zone);
    if (it == polygons_.end() || it->second.lon.size() < 3)
        return nullptr;
    return &it->second;
}

bool GeoLists::IsPointInZone(int zone, double lon, double lat) const {
    const Polygon* poly = ZonePolygon(zone);
    if (!poly || poly->OutsideBox(lon, lat))
        return false;
    // Winding counted by the quadrant each corner lies in, seen from the point.
    auto quadrant = [](double dx, double dy) {
        if (dy >= 0)
            return dx >= 0 ? 0 : 1;
        return dx < 0 ? 2 : 3;
    };
    const std::size_t n = poly->lon.size();
    double pdx = poly->lon[n - 1] - lon, pdy = poly->lat[n - 1] - lat;
    int pq = quadrant(pdx, pdy);
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = poly->lon[i] - lon, dy = poly->lat[i] - lat;
        const int q = quadrant(dx, dy);
        // Only crossings of the ray running from the point towards greater longitude count:
        // quadrant 3 to 0 adds one, 0 to 3 takes one away. For the square (0,0), (2,0), (2,2),
        // (0,2) and the point (1,1) the corners lie in quadrants 2, 3, 0, 1; the one step from 3
        // to 0 gives count 1, inside.
        switch (q - pq) {
            case -3:
                ++count;
                break;
            case 3:
                --count;
                break;
            // A jump of two quadrants can pass the point on either side. The sign of the cross
            // product tells which, and only the side that crosses the ray changes the count.
            case -2:
                if (pdx * dy - dx * pdy >= 0)
                    ++count;
                break;
            case 2:
                if (pdx * dy - dx * pdy < 0)
                    --count;
                break;
            default:
                break;
        }
        pdx = dx;
        pdy = dy;
        pq = q;
    }
    return count != 0;
}

bool GeoLists::IsPointInZoneEvenOdd(int zone, double lon, double lat) const {
    const Polygon* poly = ZonePolygon(zone);
    if (!poly || poly->OutsideBox(lon, lat))
        return false;
    bool inside = false;
    const std::size_t n = poly->lon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = poly->lon[i], yi = poly->lat[i], xj = poly->lon[j], yj = poly->lat[j];
        // Half-open in latitude, so a corner shared by two edges going the same way is counted
        // once, and a level edge is skipped, which keeps the division below from dividing by zero.
        if (!((yi <= lat && lat < yj) || (yj <= lat && lat < yi)))
            continue;
        const double x = xi + (xj - xi) * (lat - yi) / (yj - yi);
        if (x < lon)
            inside = !inside;
    }
    return inside;
}

int GeoLists::FindGeoPointByPosition(const std::vector<GeoPointRecord>& points, int jGPSAutoAlign,
                                     int jParkType, double lat, double lon) const {
    // A NaN fails every ordering comparison, so OutsideBox would not turn it away.
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return 0;
    switch (jGPSAutoAlign) {
        case kNearestCentre: {
            // Plain degrees, no projection: the nearest centre within 1000 degrees, the
            // earlier of two equally near.
            double best = 1000.0;
            int found = 0;
            for (const auto& g : points) {
                // A centre with either coordinate at exactly 0 counts as having no position.
                if (g.lat == 0 || g.lon == 0)
                    continue;
                const double d = std::sqrt((lon - g.lon) * (lon - g.lon) + (lat - g.lat) * (lat - g.lat));
                if (d < best) {
                    best = d;
                    found = g.UniKey;
                }
            }
            return found;
        }
        case kWithinRadius:
            // The first circle in list order that holds the position wins, not the nearest, so
            // overlapping radii are settled by the order of points.
            for (const auto& g : points) {
                if (g.lat == 0 || g.lon == 0)
                    continue;
                if (sk::GeoDistance(g.lat, g.lon, lat, lon) < g.radius)
                    return g.UniKey;
            }
            return 0;
        case kInsidePolygon:
            for (const auto& g : points) {
                if (jParkType == ParkType::Zone) {
                    if (IsPointInZone(g.UniKey, lon, lat))
                        return g.UniKey;
                    continue;
                }
                // A region has no polygon of its own: it holds the position when one of its zones
                // does. This needs ZoneRegionList, which ApplyZoneRectRows fills only for parkings
                // by region.
                for (const auto& z : ZoneRegionList)
                    if (z.GeoRegion == g.UniKey && IsPointInZoneEvenOdd(z.Zone, lon, lat))
                        return g.UniKey;
            }
            return 0;
        default:
            return 0;
    }
}

// An empty list still gives a complete text, {'CMD':'ZONE_RECT_LIST','RECT':[]}; numbers are
// written as quoted strings.
std::string GeoLists::FormatZoneRectListJSON() const {
    std::string text = "{'CMD':'ZONE_RECT_LIST','RECT':[";
    bool first = true;
    for (const auto& p : ZoneRectPointList) {
        if (!first)
            text += ",";
        first = false;
        text += "{'KEY':'" + std::to_string(p.UniKey) + "','ZONE':'" + std::to_string(p.Zone) + "','GEO':'" +
                std::to_string(p.GeoRegion) + "','LAT':'" + sk::FloatToStr6(p.lat) + "','LON':'" +
                sk::FloatToStr6(p.lon) + "'}";
    }
    return text + "]}";
}

}  // namespace mobgate
