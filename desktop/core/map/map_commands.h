// The map's commands and messages: one builder per command, the request-and-wait
// exchange, route lengths, the two point look-ups and the handling of the map's own
// messages. Every text goes through one ordered JSON writer, so no caller joins quotes.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace dorvik::desktop {

struct MapPoint {
    double lat = 0;
    double lon = 0;
};

// One stop of a route as the order card knows it.
struct MapRouteStop {
    QString street;
    QString house;
    QString city;
    double lat = 0;
    double lon = 0;
};

// One driver of the drivers queue panel.
struct MapDriver {
    int key = 0;
    QString num;
    QString info;  // car number
    bool free = false;
    bool online = false;
    double lat = 0;
    double lon = 0;
};

// ---- builders: the finished command texts ----
QString BuildGetKm(const MapRouteStop& from, const MapRouteStop& to);
// The order card's GETKM of several points (CITY before the coordinates).
QString BuildRouteGetKm(const std::vector<MapRouteStop>& stops);
// The route text of the direct map types: "street","house",... in route order.
QString BuildRouteText(const std::vector<MapRouteStop>& stops);
QString BuildSetPosGeo(const QString& street, const QString& house, const QString& city);
QString BuildSetPosLatLon(double lat, double lon);
QString BuildGetLatLng(double lat, double lon);
QString BuildGetLatLngByAddress(const QString& street, const QString& house, const QString& city);
QString BuildShowDriver(const QString& num, const QString& info, int key, double lat, double lon, bool free,
                        bool online);
QString BuildShowMessage(const QString& message);
QString BuildSetCity(int geoRegion);
QString BuildDrivers(const std::vector<MapDriver>& drivers);  // empty when no driver has a position
QString BuildShowPath(const std::vector<MapPoint>& path);

// ---- operations (main thread; nothing happens while the map is not active) ----
// Sends the command and waits up to timeoutMs for the message whose "CMD" is name;
// empty when none came.
QString MapRequest(const QString& command, const QString& name, int timeoutMs);
double MapGetKm(const QString& streetFrom, const QString& streetTo, const QString& houseFrom,
                const QString& houseTo, const QString& cityFrom, const QString& cityTo, double latFrom,
                double lonFrom, double latTo, double lonTo);
double MapGetKmComplex(const QString& route, const QString& cityFrom, const QString& cityTo);
int MapSetPositionByAddress(const QString& street, const QString& house, const QString& city);
void MapSetPositionLatLon(double lat, double lon);
bool MapGetLatLng(double& lat, double& lon);
bool MapGetLatLngByAddress(const QString& street, const QString& house, const QString& city, double& lat,
                           double& lon);
void MapShowDriver(const QString& num, const QString& info, int key, double lat, double lon, bool free,
                   bool online);
void MapSendCities();
void MapSendZoneRects(int geoRegion);
void MapSendZones(int geoRegion);
void MapSendDrivers(const std::vector<MapDriver>& drivers);
void MapSetCity(int geoRegion);
void MapShowPath(const std::vector<MapPoint>& path);

// TMapThread.HandleMapMessage: false when the message was ignored for its "RES".
bool HandleMapMessage(const QString& message);
// Who follows the region chosen on the map (the drivers queue panel); gives the one it replaces.
std::function<void(int geoRegion)> SetMapCityFollower(std::function<void(int geoRegion)> follower);

// The pause between two tries of a request; tests count the tries instead of sleeping.
void SetMapRequestPause(std::function<void(int ms)> pause);

}  // namespace dorvik::desktop
