// Read-only questions of a passenger's application about its orders and the map: the
// previous orders (PREV), the price items of an order (GETDETAIL) and the houses nearest
// to a point (GETOBJ).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mobgate/frame/passenger_side.h"
#include "platform/db/fwd.h"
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

// The most houses a GETOBJ reply lists; the application asks for a handful.
constexpr int kMostNearestObjects = 50;

// The GETOBJ reply: up to `count` houses nearest to the point, of region `region` (0 any
// region; houses without a position only of exactly that region), nearest first, houses
// at one distance in their order in the list. Houses have the members UniKey, Street,
// GeoRegion, House, lat and lon; `streetName(key)` gives a street's name or null when the
// street is not known, and such a house is left out without counting. One pass keeps the
// `count` nearest in a heap: no copy or sort of the whole list.
template <class Houses, class StreetName>
std::string NearestObjectsJSON(int count, int region, double lat, double lon, const Houses& houses,
                               StreetName streetName) {
    struct Candidate {
        double distance;
        std::size_t order;
        const typename Houses::value_type* house;
        const std::string* street;
        bool operator<(const Candidate& o) const {
            return distance != o.distance ? distance < o.distance : order < o.order;
        }
    };
    std::vector<Candidate> nearest;
    if (count > 0)
        nearest.reserve(static_cast<std::size_t>(count) + 1);
    std::size_t order = 0;
    for (const auto& h : houses) {
        ++order;
        const bool ok = h.lon != 0 ? (region == 0 || h.GeoRegion == region) : h.GeoRegion == region;
        if (!ok || count <= 0)
            continue;
        const Candidate c{PlaneDistance(lat, lon, h.lat, h.lon), order, &h, nullptr};
        // The heap's top is the farthest kept: a house no nearer is not even looked up.
        if (nearest.size() == static_cast<std::size_t>(count) && !(c < nearest.front()))
            continue;
        const std::string* street = streetName(h.Street);
        if (!street)
            continue;
        nearest.push_back(c);
        nearest.back().street = street;
        std::push_heap(nearest.begin(), nearest.end());
        if (nearest.size() > static_cast<std::size_t>(count)) {
            std::pop_heap(nearest.begin(), nearest.end());
            nearest.pop_back();
        }
    }
    std::sort_heap(nearest.begin(), nearest.end());
    std::string text = "{\"CMD\":\"GETOBJ\",\"OBJ\":[";
    bool first = true;
    for (const Candidate& c : nearest) {
        if (!first)
            text += ',';
        first = false;
        text += JsonTextObject({{"KEY", std::to_string(c.house->UniKey)},
                                {"STREET", *c.street},
                                {"HOUSE", c.house->House},
                                {"LAT", sk::FloatToStr8(c.house->lat)},
                                {"LON", sk::FloatToStr8(c.house->lon)}});
    }
    return text + "]}";
}

}  // namespace mobgate::web
