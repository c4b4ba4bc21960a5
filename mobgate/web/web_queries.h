// Read-only questions of a passenger's application about its orders and the map: the
// previous orders (PREV), the price items of an order (GETDETAIL) and the houses nearest
// to a point (GETOBJ).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mobgate/driverproto/web_offers.h"
#include "platform/db/connection.h"
#include "servicekit/helpers.h"

namespace mobgate::web {

// The PREV reply of the client's previous orders; `c` is the main connection.
std::string PrevOrdersJSON(dorvik::db::Connection& c, int clientKey);
// The GETDETAIL reply: the order's price and its items, when the order is the client's;
// otherwise the short reply with the key and no items.
std::string OrderDetailJSON(dorvik::db::Connection& c, int orderKey, int clientKey);
// The same on the services' main connection slot; the empty text when the database could
// not be asked.
std::string GetPrevOrdersJSON(int clientKey);
std::string GetOrderDetailJSON(int orderKey, int clientKey);

// Distance in degrees of latitude between two points, the longitude difference scaled by
// the cosine of the latitude so that east-west and north-south count alike.
double PlaneDistance(double lat, double lon, double lat2, double lon2);

// The GETOBJ reply: up to `count` houses nearest to the point, of region `region` (0 any
// region; houses without a position only of exactly that region). Houses have the members
// UniKey, Street, GeoRegion, House, lat and lon; `streetName(key)` gives a street's name or null
// when the street is not known, and such a house is left out without counting.
template <class Houses, class StreetName>
std::string NearestObjectsJSON(int count, int region, double lat, double lon, const Houses& houses, StreetName streetName) {
    struct Candidate {
        double distance;
        const typename Houses::value_type* house;
    };
    std::vector<Candidate> candidates;
    for (const auto& h : houses) {
        const bool ok = h.lon != 0 ? (region == 0 || h.GeoRegion == region) : h.GeoRegion == region;
        if (ok) candidates.push_back({PlaneDistance(lat, lon, h.lat, h.lon), &h});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::string text = "{\"CMD\":\"GETOBJ\",\"OBJ\":[";
    int written = 0;
    for (const Candidate& c : candidates) {
        if (written >= count) break;
        const std::string* street = streetName(c.house->Street);
        if (!street) continue;
        if (written++) text += ',';
        text += JsonTextObject({{"KEY", std::to_string(c.house->UniKey)},
                                {"STREET", *street},
                                {"HOUSE", c.house->House},
                                {"LAT", sk::FloatToStr8(c.house->lat)},
                                {"LON", sk::FloatToStr8(c.house->lon)}});
    }
    return text + "]}";
}

}  // namespace mobgate::web
