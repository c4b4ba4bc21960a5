// Route lengths and address look-ups of the map, asked of libk_cartograph.so, which is
// loaded by file name from this library's own folder and reads its hosts from its own ini.
#pragma once

#include <string>
#include <vector>

#include "outside/k_mapdraw/map_engine.h"

namespace kmap {

struct Address {
    std::string street;
    std::string house;
    std::string city;
    GeoPoint at;  // 0, 0 when not known
    bool known() const { return at.lat != 0 && at.lon != 0; }
};

// The point of an address; false when the address is not found or the library is missing.
bool Geocode(const Address& address, GeoPoint& out);

// The driving length of a route in kilometres; every point without coordinates is looked up
// first and `points` gets the route's points. False when any point or the route is not found:
// a straight line between the points would understate the trip.
bool RouteKm(const std::vector<Address>& route, double& km, std::vector<GeoPoint>& points);

// The route text of the direct route-length call: "street","house","street","house"...
std::vector<Address> ParseRouteText(const std::string& text, const std::string& cityFrom,
                                    const std::string& cityTo);

}  // namespace kmap
