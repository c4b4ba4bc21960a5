// Town geography in memory: the two polygon rules, the parking a position finds in each
// placing mode, neighbour pairs, and how the settings passes keep the point lists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mobgate/cache/geo.h"
#include "servicekit/helpers.h"

using mobgate::GeoLists;
using mobgate::GeoPointRecord;
using mobgate::NearZonePair;
using mobgate::ZoneRectPoint;

namespace {

// Corners of one zone as (lat, lon), keys counted on from `firstKey`.
std::vector<ZoneRectPoint> Zone(int zone, int region, int firstKey,
                                std::vector<std::pair<double, double>> corners) {
    std::vector<ZoneRectPoint> points;
    for (auto [lat, lon] : corners) {
        ZoneRectPoint p;
        p.UniKey = firstKey++;
        p.Zone = zone;
        p.GeoRegion = region;
        p.lat = lat;
        p.lon = lon;
        points.push_back(p);
    }
    return points;
}

std::vector<ZoneRectPoint> Concat(std::initializer_list<std::vector<ZoneRectPoint>> parts) {
    std::vector<ZoneRectPoint> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Zone 1: a square 10..20 x 10..20 (region 1). Zone 4: one stroke that goes round twice,
// so its middle (latitude 32..34, longitude 12..14) is covered twice (region 2). Zone 7: only two
// corners (region 2).
std::vector<ZoneRectPoint> Town() {
    return Concat(
        {Zone(1, 1, 1, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}),
         Zone(4, 2, 10, {{31, 11}, {31, 14}, {34, 14}, {34, 12}, {32, 12}, {32, 15}, {35, 15}, {35, 11}}),
         Zone(7, 2, 30, {{0, 0}, {5, 5}})});
}

GeoPointRecord Parking(int key, double lat, double lon, double radius) {
    GeoPointRecord g;
    g.UniKey = key;
    g.lat = lat;
    g.lon = lon;
    g.radius = radius;
    return g;
}

}  // namespace

TEST(GeoPolygons, TheTwoRulesAgreeOnSimplePolygonsAndDifferWhereAStrokeCoversTwice) {
    GeoLists geo;
    geo.ApplyZoneRectRows(Town(), 0);
    struct Case {
        int zone;
        double lat, lon;
        bool winding, evenOdd;
    } cases[] = {
        {1, 15, 15, true, true},      // centre of a rectangle
        {1, 25, 15, false, false},    // above it
        {1, 15, 5, false, false},     // left of it
        {1, 15, 25, false, false},    // right of it
        {4, 31.5, 11.5, true, true},  // covered once
        {4, 33, 13, true, false},     // covered twice: in by winding, out by crossings
        {4, 34.5, 14.5, true, true},  // covered once on the other side
        {4, 33, 15.5, false, false},  // beyond the stroke
        {7, 2.5, 2.5, false, false},  // two corners make no polygon
        {9, 15, 15, false, false},    // a zone without corners
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geo.IsPointInZone(c.zone, c.lon, c.lat), c.winding)
            << c.zone << " " << c.lat << "," << c.lon;
        EXPECT_EQ(geo.IsPointInZoneEvenOdd(c.zone, c.lon, c.lat), c.evenOdd)
            << c.zone << " " << c.lat << "," << c.lon;
    }
}

TEST(GeoPolygons, ABoxTestNeverChangesAnAnswer) {
    // Walk a grid around the twice-covered zone, its edges and corners included: the box
    // only skips points both rules put outside.
    GeoLists geo;
    auto town = Town();
    geo.ApplyZoneRectRows(town, 0);
    for (double lat = 30; lat <= 36; lat += 0.25) {
        for (double lon = 10; lon <= 16; lon += 0.25) {
            const bool outsideBox = lat < 31 || lat > 35 || lon < 11 || lon > 15;
            if (!outsideBox)
                continue;
            EXPECT_FALSE(geo.IsPointInZone(4, lon, lat)) << lat << "," << lon;
            EXPECT_FALSE(geo.IsPointInZoneEvenOdd(4, lon, lat)) << lat << "," << lon;
        }
    }
    // The even-odd rule counts the lower edge in and the upper one out.
    EXPECT_TRUE(geo.IsPointInZoneEvenOdd(1, 15, 10));
    EXPECT_FALSE(geo.IsPointInZoneEvenOdd(1, 15, 20));
}

TEST(GeoParkings, EachPlacingModeFindsItsParking) {
    GeoLists geo;
    geo.ApplyZoneRectRows(Town(), 0);
    // Parking 6 lies nearer to 1 than its radius, but after it in the list.
    const std::vector<GeoPointRecord> zones = {Parking(1, 15, 15, 2000),       Parking(4, 33, 13, 100000),
                                               Parking(2, 15, 17, 0),          Parking(3, 15, 13, 500),
                                               Parking(5, 0, 15.0001, 100000), Parking(6, 15.01, 15, 5000)};
    struct Case {
        const char* what;
        int mode;
        double lat, lon;
        int expected;
    } cases[] = {
        {"nearest centre", 0, 15, 15.1, 1},
        {"equal distances: the earlier", 0, 15, 16, 1},
        {"a centre with latitude 0 never", 0, 0.0001, 15, 1},
        {"radius: the first circle holding it", 1, 33, 13, 4},
        {"radius: a later nearer centre loses", 1, 15.009, 15, 1},
        {"radius 0 never matches", 1, 15, 17, 0},
        {"no position: the first centre with a radius", 1, 0, 0, 1},
        {"polygon: the first zone holding it", 2, 15, 15, 1},
        {"polygon: covered twice counts by winding", 2, 33, 13, 4},
        {"polygon: outside every zone", 2, 30, 30, 0},
        {"unknown mode", 3, 15, 15, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geo.FindGeoPointByPosition(zones, c.mode, 0, c.lat, c.lon), c.expected) << c.what;
}

TEST(GeoParkings, ARadiusEdgeIsOutside) {
    GeoLists geo;
    const double lat = 55.75, lon = 37.61;
    // A radius exactly the distance of the point: outside; a metre more: inside.
    const double d = sk::GeoDistance(lat, lon, 55.751, 37.61);
    EXPECT_EQ(geo.FindGeoPointByPosition({Parking(8, lat, lon, d)}, 1, 0, 55.751, 37.61), 0);
    EXPECT_EQ(geo.FindGeoPointByPosition({Parking(8, lat, lon, d + 1)}, 1, 0, 55.751, 37.61), 8);
}

TEST(GeoParkings, RegionsAreFoundByTheEvenOddRuleOverTheirZones) {
    GeoLists geo;
    geo.ApplyZoneRectRows(Town(), 1);
    const std::vector<GeoPointRecord> regions = {Parking(1, 0, 0, 0), Parking(2, 0, 0, 0)};
    EXPECT_EQ(geo.FindGeoPointByPosition(regions, 2, 1, 15, 15), 1);
    EXPECT_EQ(geo.FindGeoPointByPosition(regions, 2, 1, 31.5, 11.5), 2);
    // The middle of the stroke covered twice is no region's.
    EXPECT_EQ(geo.FindGeoPointByPosition(regions, 2, 1, 33, 13), 0);
    // A zone's region is the one its first point names.
    ASSERT_EQ(geo.ZoneRegionList.size(), 3u);
    EXPECT_EQ(geo.ZoneRegionList[1].Zone, 4);
    EXPECT_EQ(geo.ZoneRegionList[1].UniKey, 10);
}

TEST(GeoLoaders, APassKeepsPlacesAppendsNewPointsAndDropsTheMissing) {
    GeoLists geo;
    geo.ApplyZoneRectRows(Zone(1, 1, 1, {{1, 1}, {1, 2}, {2, 2}}), 0);
    // Point 2 moves, point 1 is gone, point 9 is new, and point 3 comes twice (the later wins).
    auto next = Zone(1, 1, 2, {{1, 5}, {2, 2}});
    next.push_back(Zone(1, 1, 9, {{3, 3}})[0]);
    next.push_back(Zone(1, 1, 3, {{4, 4}})[0]);
    geo.ApplyZoneRectRows(next, 0);
    std::vector<int> keys;
    for (const auto& p : geo.ZoneRectPointList) keys.push_back(p.UniKey);
    EXPECT_EQ(keys, (std::vector<int>{2, 3, 9}));
    EXPECT_DOUBLE_EQ(geo.ZoneRectPointList[0].lon, 5);
    EXPECT_DOUBLE_EQ(geo.ZoneRectPointList[1].lat, 4);
    // The polygon follows the list order.
    EXPECT_EQ(geo.ZoneRectListJSON,
              "{'CMD':'ZONE_RECT_LIST','RECT':["
              "{'KEY':'2','ZONE':'1','GEO':'1','LAT':'1.000000','LON':'5.000000'},"
              "{'KEY':'3','ZONE':'1','GEO':'1','LAT':'4.000000','LON':'4.000000'},"
              "{'KEY':'9','ZONE':'1','GEO':'1','LAT':'3.000000','LON':'3.000000'}]}");
    // An empty pass empties the list; the text then holds no point.
    geo.ApplyZoneRectRows({}, 0);
    EXPECT_TRUE(geo.ZoneRectPointList.empty());
    EXPECT_EQ(geo.ZoneRectListJSON, "{'CMD':'ZONE_RECT_LIST','RECT':[]}");
    EXPECT_FALSE(geo.IsPointInZone(1, 3, 3));
}

TEST(GeoLoaders, ARemovedPointCanStillStandForItsZonesRegion) {
    GeoLists geo;
    geo.ApplyZoneRectRows(Concat({Zone(1, 1, 1, {{1, 1}}), Zone(2, 2, 2, {{1, 1}})}), 1);
    geo.ApplyZoneRectRows(Zone(2, 2, 2, {{1, 1}}), 1);
    ASSERT_EQ(geo.ZoneRegionList.size(), 2u);
    EXPECT_EQ(geo.ZoneRegionList[0].Zone, 1);
    // With zones as parkings the region list is left alone.
    geo.ApplyZoneRectRows({}, 0);
    EXPECT_EQ(geo.ZoneRegionList.size(), 2u);
}

TEST(GeoNearZones, APairIsDirectedAndFollowsTheLatestPass) {
    GeoLists geo;
    EXPECT_FALSE(geo.IsNearZone(1, 2));
    geo.ApplyNearZoneRows({{1, 2, false}, {3, 1, false}});
    EXPECT_TRUE(geo.IsNearZone(1, 2));
    EXPECT_FALSE(geo.IsNearZone(2, 1));
    EXPECT_TRUE(geo.IsNearZone(3, 1));
    geo.ApplyNearZoneRows({{3, 1, false}, {3, 1, false}});
    EXPECT_FALSE(geo.IsNearZone(1, 2));
    ASSERT_EQ(geo.NearZoneList.size(), 1u);
    EXPECT_EQ(geo.NearZoneList[0].ZoneMain, 3);
}
