/*
 * Composes JSON commands for the map, sends them to the map library and acts on what comes back.
 * The Build functions only make text; the operations check that the map is active before they
 * send. Look-ups that need an answer go through MapRequest, which polls until a message with the
 * wanted CMD arrives and passes other messages to HandleMapMessage. That function is also the
 * default message handler: it answers the map's calls for lists, reports a chosen city and stores
 * a drawn polygon. The local setting MapType decides between JSON and the direct map calls.
 */
#include "desktop/core/map/map_commands.h"

#include <QThread>
#include <memory>
#include <utility>

#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/map/zone_shapes.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/json/ordered_json.h"

namespace dorvik::desktop {

namespace {

using mapjson::Number;
using mapjson::Object;

// While this is null, MapRequest puts the thread to sleep between tries.
std::function<void(int)> gPause;
// While this is null, a SETCITY message is accepted but has no effect.
std::function<void(int)> gCityFollower;

// The wait between two looks for an answer; MapRequest also derives its number of tries from it.
constexpr int kTryMs = 200;

std::string U(const QString& s) {
    return s.toStdString();
}
QString Q(const Object& o) {
    return QString::fromStdString(o.str());
}

// Removes every double quote, not just an enclosing pair. The parameter is a copy, so the caller's
// text stays as it was.
QString WithoutQuotes(QString s) {
    return s.remove(QLatin1Char('"'));
}
// Backslashes reach the map as slashes in a two-point route length.
QString Slashed(QString s) {
    return s.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Distances and point look-ups wait for a JSON answer only with this map type.
bool JsonMapMode() {
    return Local().MapType == 3;
}

// True only when the text parses and its root is an object. The second test matters because
// JsonCpp treats a look-up by member name on an array or a number as an error.
bool ParseObject(const QString& text, Json::Value& out) {
    const std::string utf8 = text.toStdString();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(utf8.data(), utf8.data() + utf8.size(), &out, nullptr) && out.isObject();
}

// Reads a scalar member as text, so a KEY sent as 5 or as "5" gives the same result. A missing or
// null member, an array or an object gives an empty text.
std::string MemberText(const Json::Value& o, const char* name) {
    const Json::Value& v = o[name];
    return v.isString() || v.isNumeric() || v.isBool() ? v.asString() : std::string();
}

// A decimal text of the map; a comma counts as the point.
bool ToDouble(std::string text, double& out) {
    for (char& c : text)
        if (c == ',')
            c = '.';
    bool ok = false;
    out = QString::fromStdString(text).trimmed().toDouble(&ok);
    return ok;
}

// A key text: empty reads 0; anything but a whole number is refused.
bool ToKey(const std::string& text, int& out) {
    // Zero means "no region filter" to the list commands, so a ZONE_LIST message without KEY asks
    // for the zones of all regions. A text such as "12a" returns false.
    if (QString::fromStdString(text).trimmed().isEmpty()) {
        out = 0;
        return true;
    }
    bool ok = false;
    out = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok;
}

// Serves both forms of GETKM, which differ in the place of CITY and in the handling of
// backslashes. A coordinate equal to 0 counts as unknown and is left out, each one on its own.
Object StopObject(const MapRouteStop& s, bool cityFirst, bool slashes) {
    auto v = [&](const QString& t) { return U(slashes ? Slashed(t) : t); };
    Object o;
    o.add("STREET", v(WithoutQuotes(s.street))).add("HOUSE", v(WithoutQuotes(s.house)));
    if (cityFirst)
        o.add("CITY", v(s.city));
    if (s.lat != 0)
        o.add("LAT", Number(s.lat));
    if (s.lon != 0)
        o.add("LON", Number(s.lon));
    if (!cityFirst)
        o.add("CITY", v(s.city));
    return o;
}

// Here the city loses its quotes too, which StopObject does not do.
Object AddressCommand(const char* cmd, const QString& street, const QString& house, const QString& city) {
    return Object()
        .add("CMD", cmd)
        .add("STREET", U(WithoutQuotes(street)))
        .add("HOUSE", U(WithoutQuotes(house)))
        .add("CITY", U(WithoutQuotes(city)));
}

// Zero stands for every failure: no answer, no JSON object, no DISTANCE or a text that is not a
// number.
double DistanceOf(const QString& answer) {
    Json::Value o;
    if (answer.isEmpty() || !ParseObject(answer, o))
        return 0;
    std::string text = MemberText(o, "DISTANCE");
    double km = 0;
    return ToDouble(text.empty() ? "0" : text, km) ? km : 0;
}

// lat and lon are written only after both texts were read, so on false the caller keeps its old
// values.
bool PointOf(const QString& answer, double& lat, double& lon) {
    Json::Value o;
    if (answer.isEmpty() || !ParseObject(answer, o))
        return false;
    const std::string la = MemberText(o, "LAT"), lo = MemberText(o, "LON");
    double a = 0, b = 0;
    if (la.empty() || lo.empty() || !ToDouble(la, a) || !ToDouble(lo, b))
        return false;
    lat = a;
    lon = b;
    return true;
}

// One object per row of a data module list, with the rows of one region when given.
template <typename Build>
std::vector<Object> Rows(const std::string& list, int geoRegion, Build build) {
    std::vector<Object> items;
    // An absent set of reference lists and a list that is not open both give an empty result, the
    // same as no matching rows.
    if (!TReferenceLists::Current() || !Refs().refOpen(list))
        return items;
    db::Recordset& rs = Refs().ref(list);
    // Negative when the list has no such column; a nonzero region then matches no row.
    const int geo = rs.columnIndex("GeoRegion");
    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
        const auto& row = rs.row(i);
        // Region 0 takes every row. With region 3 and rows of regions 3, 5 and 3, the first and
        // the third are taken.
        if (geoRegion != 0 && (geo < 0 || row[static_cast<std::size_t>(geo)].asInt() != geoRegion))
            continue;
        items.push_back(build(rs, row));
    }
    return items;
}

// The map asks for its lists each time it is switched on: they are read again then, so a
// zone's new colour or polygon shows without a restart. A failed read sends the list held.
void ReadAgain(const std::string& list) {
    // Without a connection the list already held is used as it is.
    if (!TDbLink::Current() || !DbLink().connected())
        return;
    try {
        Refs().reopenRef(list);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("Map ") + QString::fromStdString(list) + QLatin1Char(' ') +
                QStringLiteral("Ошибка") + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    }
}

// A list command of one object per row; nothing is sent when no row is taken.
template <typename Build>
void SendRows(const char* cmd, const char* member, const std::string& list, int geoRegion, Build build) {
    // Tested before the list is read again, so an inactive map costs no database query.
    if (!MapActive())
        return;
    ReadAgain(list);
    auto items = Rows(list, geoRegion, build);
    if (!items.empty())
        MapSendJSON(Q(Object().add("CMD", cmd).add(member, items)));
}

// Returns the cell of the first name that exists as a column, or a null value when none does, so a
// missing column never becomes a negative index. The null is static because a reference to it is
// returned; otherwise the reference points into row, which must outlive it.
const db::Value& Cell(const db::Recordset& rs, const std::vector<db::Value>& row,
                      std::initializer_list<const char*> names) {
    static const db::Value null;
    for (const char* name : names)
        if (int i = rs.columnIndex(name); i >= 0)
            return row[static_cast<std::size_t>(i)];
    return null;
}

// Handles one ZONE_RECT_SAVE message. Key, rights and points are checked in that order before
// anything is deleted. An unreadable key or point ends the work without a reply; otherwise the map
// is told how many points were stored.
void SaveZonePolygon(const Json::Value& message) {
    int zone = 0;
    if (!ToKey(MemberText(message, "KEY"), zone))
        return;
    if (!TDbLink::Current())
        return;
    // Without both rights nothing is stored, and the map is told so.
    if (!MayDrawZones()) {
        MapSendJSON(BuildShowMessage(QStringLiteral("Сохранено в базе данных 0 точек")));
        return;
    }
    // Every point is read before the stored polygon goes, so a bad one leaves it whole.
    std::vector<MapPoint> points;
    // A RECT that is missing or not an array leaves points empty, and the reply then reports 0
    // points.
    const Json::Value& rect = message["RECT"];
    if (rect.isArray())
        for (const Json::Value& item : rect) {
            MapPoint p;
            if (!item.isObject() || !ToDouble(MemberText(item, "lat"), p.lat) ||
                !ToDouble(MemberText(item, "lon"), p.lon))
                return;
            points.push_back(p);
        }
    // With no points the clearing is skipped, so an empty RECT cannot wipe a stored polygon.
    if (!points.empty()) {
        // Clearing and adding form one unit, committed only after the last point. Both helpers
        // execute on this same connection, which is what puts their calls inside the transaction.
        db::Transaction tx(DbLink().conn());
        ClearZoneRect(zone);
        for (const MapPoint& p : points) AddZoneRectPoint(zone, p.lat, p.lon);
        tx.commit();
        Refs().reopenRef("ZoneRect");
        // Region 0 means no filter: the map gets the points of all regions, including those just
        // stored.
        MapSendZoneRects(0);
    }
    MapSendJSON(BuildShowMessage(QStringLiteral("Сохранено в базе данных ") + QString::number(points.size()) +
                                 QStringLiteral(" точек")));
}

}  // namespace

// ---- builders ----

QString BuildGetKm(const MapRouteStop& from, const MapRouteStop& to) {
    // Puts CITY last and turns backslashes into slashes; BuildRouteGetKm does neither.
    return Q(Object()
                 .add("CMD", "GETKM")
                 .add("ADDRESS", std::vector{StopObject(from, false, true), StopObject(to, false, true)}));
}

QString BuildRouteGetKm(const std::vector<MapRouteStop>& stops) {
    std::vector<Object> items;
    for (const MapRouteStop& s : stops) items.push_back(StopObject(s, true, false));
    return Q(Object().add("CMD", "GETKM").add("ADDRESS", items));
}

// Stops (Lenina, 5) and (Mira, 10) give "Lenina","5","Mira","10". Inner quotes are removed because
// here they delimit the fields and nothing escapes them. City and coordinates are not part of this
// form.
QString BuildRouteText(const std::vector<MapRouteStop>& stops) {
    QStringList parts;
    for (const MapRouteStop& s : stops)
        parts << QLatin1Char('"') + WithoutQuotes(s.street) + QLatin1Char('"')
              << QLatin1Char('"') + WithoutQuotes(s.house) + QLatin1Char('"');
    return parts.join(QLatin1Char(','));
}

QString BuildSetPosGeo(const QString& street, const QString& house, const QString& city) {
    return Q(AddressCommand("SETPOSGEO", street, house, city));
}

QString BuildSetPosLatLon(double lat, double lon) {
    return Q(Object().add("CMD", "SETPOSLATLON").add("LAT", Number(lat)).add("LON", Number(lon)));
}

QString BuildGetLatLng(double lat, double lon) {
    return Q(Object().add("CMD", "GET_LATLNG").add("LAT", Number(lat)).add("LON", Number(lon)));
}

QString BuildGetLatLngByAddress(const QString& street, const QString& house, const QString& city) {
    return Q(AddressCommand("GET_LATLNG_BY_ADDRESS", street, house, city));
}

// The key and both flags go as texts, the flags as "1" or "0". A coordinate equal to 0 is omitted.
QString BuildShowDriver(const QString& num, const QString& info, int key, double lat, double lon, bool free,
                        bool online) {
    Object o;
    o.add("CMD", "SHOWDRIVER")
        .add("KEY", std::to_string(key))
        .add("NUM", U(num))
        .add("FREE", free ? "1" : "0")
        .add("INFO", U(info))
        .add("ONLINE", online ? "1" : "0");
    if (lat != 0)
        o.add("LAT", Number(lat));
    if (lon != 0)
        o.add("LON", Number(lon));
    return Q(o);
}

QString BuildShowMessage(const QString& message) {
    return Q(Object().add("CMD", "SHOW_MESSAGE").add("MESSAGE", U(message)));
}

QString BuildSetCity(int geoRegion) {
    return Q(Object().add("CMD", "SETCITY").add("KEY", std::to_string(geoRegion)));
}

// A driver with latitude 0 is left out altogether, while longitude 0 only drops LON. When nobody
// remains the text is empty, which MapSendDrivers takes as nothing to send.
QString BuildDrivers(const std::vector<MapDriver>& drivers) {
    std::vector<Object> items;
    for (const MapDriver& d : drivers) {
        if (d.lat == 0)
            continue;
        QString info = d.info;
        info.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
        Object o;
        o.add("KEY", std::to_string(d.key))
            .add("NUM", U(d.num))
            .add("INFO", U(info))
            .add("FREE", d.free ? "1" : "0")
            .add("ONLINE", d.online ? "1" : "0");
        if (d.lat != 0)
            o.add("LAT", Number(d.lat));
        if (d.lon != 0)
            o.add("LON", Number(d.lon));
        items.push_back(std::move(o));
    }
    if (items.empty())
        return {};
    return Q(Object().add("CMD", "DRIVERS").add("DRIVERS", items));
}

// Points are not filtered, and an empty path still gives a SHOW_PATH command.
QString BuildShowPath(const std::vector<MapPoint>& path) {
    std::vector<Object> items;
    for (const MapPoint& p : path)
        items.push_back(Object().add("LAT", Number(p.lat)).add("LON", Number(p.lon)));
    return Q(Object().add("CMD", "SHOW_PATH").add("PATH", items));
}

// ---- operations ----

void SetMapRequestPause(std::function<void(int)> pause) {
    // An empty function brings back the plain sleep.
    gPause = std::move(pause);
}

// Blocks the caller until the answer comes. The result is empty when the map is inactive, the send
// returns nonzero, a received message is not a JSON object, or the tries run out.
QString MapRequest(const QString& command, const QString& name, int timeoutMs) {
    if (!MapActive())
        return {};
    // The lock object lives until the function returns, so it spans the send and every try.
    auto lock = LockMap();
    if (MapSendJSON(command) != 0)
        return {};
    // The added one guarantees a look even with a timeout of 0. For 1000 ms this gives 1000 / 200
    // + 1 = 6 tries.
    const int tries = timeoutMs / kTryMs + 1;
    const std::string wanted = name.toStdString();
    for (int i = 0; i < tries; ++i) {
        const QString message = MapGetJSON();
        if (!message.isEmpty()) {
            Json::Value o;
            if (!ParseObject(message, o))
                return {};
            if (MemberText(o, "CMD") == wanted)
                return message;
            // The message has already been taken from the library, so it must be handled here or
            // be lost. A ZONE_LIST call, for example, is answered before the wait goes on.
            HandleMapMessage(message);
        }
        if (gPause)
            gPause(kTryMs);
        else
            QThread::msleep(kTryMs);
    }
    return {};
}

// The setting is in seconds and MapRequest takes milliseconds: 5 gives 5000.
static int TimeoutMs() {
    return Local().MapRequestTimeout * 1000;
}

// The coordinates go only into the JSON request; the direct call works from the addresses alone.
double MapGetKm(const QString& streetFrom, const QString& streetTo, const QString& houseFrom,
                const QString& houseTo, const QString& cityFrom, const QString& cityTo, double latFrom,
                double lonFrom, double latTo, double lonTo) {
    if (!MapActive())
        return 0;
    if (JsonMapMode())
        return DistanceOf(MapRequest(BuildGetKm({streetFrom, houseFrom, cityFrom, latFrom, lonFrom},
                                                {streetTo, houseTo, cityTo, latTo, lonTo}),
                                     QStringLiteral("GETKM"), TimeoutMs()));
    return MapDirectGetKm(streetFrom, streetTo, houseFrom, houseTo, cityFrom, cityTo);
}

// route is passed on unchanged, so it must already suit the map type: a finished GETKM command for
// JSON, the quoted list of BuildRouteText for the direct call. The cities are used only by the
// latter.
double MapGetKmComplex(const QString& route, const QString& cityFrom, const QString& cityTo) {
    if (!MapActive())
        return 0;
    if (JsonMapMode())
        return DistanceOf(MapRequest(route, QStringLiteral("GETKM"), TimeoutMs()));
    return MapDirectGetKmComplex(route, cityFrom, cityTo);
}

int MapSetPositionByAddress(const QString& street, const QString& house, const QString& city) {
    if (!MapActive())
        return 0;
    // Every type other than 1 and 2 gets the JSON command, whereas the distance functions use JSON
    // for type 3 alone.
    if (Local().MapType == 1 || Local().MapType == 2)
        return MapDirectSetPosition(street, house, city);
    return MapSendJSON(BuildSetPosGeo(street, house, city));
}

// Zero in either coordinate counts as no position, and nothing is sent.
void MapSetPositionLatLon(double lat, double lon) {
    if (!MapActive() || lat == 0 || lon == 0)
        return;
    MapSendJSON(BuildSetPosLatLon(lat, lon));
}

// lat and lon carry the point asked about and receive the answer; the command is built before they
// are overwritten, and on false they are unchanged.
bool MapGetLatLng(double& lat, double& lon) {
    if (!MapActive() || !JsonMapMode())
        return false;
    return PointOf(MapRequest(BuildGetLatLng(lat, lon), QStringLiteral("GET_LATLNG"), TimeoutMs()), lat, lon);
}

bool MapGetLatLngByAddress(const QString& street, const QString& house, const QString& city, double& lat,
                           double& lon) {
    if (!MapActive() || !JsonMapMode())
        return false;
    return PointOf(MapRequest(BuildGetLatLngByAddress(street, house, city),
                              QStringLiteral("GET_LATLNG_BY_ADDRESS"), TimeoutMs()),
                   lat, lon);
}

void MapShowDriver(const QString& num, const QString& info, int key, double lat, double lon, bool free,
                   bool online) {
    if (MapActive())
        MapSendJSON(BuildShowDriver(num, info, key, lat, lon, free, online));
}

// Region 0 switches the row filter off, so the whole list goes out.
void MapSendCities() {
    SendRows("CITIES", "CITIES", "GeoRegions", 0,
             [](const db::Recordset& rs, const std::vector<db::Value>& row) {
                 return Object()
                     .add("KEY", Cell(rs, row, {"UniKey"}).asText())
                     .add("NAME", Cell(rs, row, {"NameGeoRegion"}).asText())
                     .add("LAT", Number(Cell(rs, row, {"lat"}).asDouble()))
                     .add("LON", Number(Cell(rs, row, {"lon"}).asDouble()));
             });
}

// A polygon travels as separate points, one object per row, tied together by ZONE and sent in the
// order of the list.
void MapSendZoneRects(int geoRegion) {
    SendRows("ZONE_RECT_LIST", "RECT", "ZoneRect", geoRegion,
             [](const db::Recordset& rs, const std::vector<db::Value>& row) {
                 return Object()
                     .add("KEY", Cell(rs, row, {"UniKey"}).asText())
                     .add("ZONE", Cell(rs, row, {"Zone"}).asText())
                     .add("GEO", Cell(rs, row, {"GeoRegion"}).asText())
                     .add("LAT", Number(Cell(rs, row, {"lat"}).asDouble()))
                     .add("LON", Number(Cell(rs, row, {"lon"}).asDouble()));
             });
}

// Each zone goes with its name, colour and a single point; its outline is sent separately by
// MapSendZoneRects.
void MapSendZones(int geoRegion) {
    SendRows("ZONE_LIST", "ZONE", "Zone", geoRegion,
             [](const db::Recordset& rs, const std::vector<db::Value>& row) {
                 return Object()
                     .add("KEY", Cell(rs, row, {"UniKey"}).asText())
                     .add("NAME", Cell(rs, row, {"NAMEZONE"}).asText())
                     .add("COLOR", Cell(rs, row, {"PolygonColor"}).asText())
                     .add("GEO", Cell(rs, row, {"GeoRegion"}).asText())
                     .add("LAT", Number(Cell(rs, row, {"lat"}).asDouble()))
                     .add("LON", Number(Cell(rs, row, {"lon"}).asDouble()));
             });
}

void MapSendDrivers(const std::vector<MapDriver>& drivers) {
    if (!MapActive())
        return;
    const QString text = BuildDrivers(drivers);
    if (!text.isEmpty())
        MapSendJSON(text);
}

void MapSetCity(int geoRegion) {
    if (MapActive())
        MapSendJSON(BuildSetCity(geoRegion));
}

void MapShowPath(const std::vector<MapPoint>& path) {
    if (MapActive())
        MapSendJSON(BuildShowPath(path));
}

// The replaced follower is returned so that the caller can put it back later.
std::function<void(int)> SetMapCityFollower(std::function<void(int)> follower) {
    return std::exchange(gCityFollower, std::move(follower));
}

// False comes only from a RES of 0; unreadable, unknown and handled messages all give true. A key
// that is not a whole number makes the command do nothing.
bool HandleMapMessage(const QString& message) {
    Json::Value o;
    if (!ParseObject(message, o))
        return true;  // dropped
    const std::string cmd = MemberText(o, "CMD");
    // Tested before any command runs, so such a message has no effect whatever its CMD.
    if (MemberText(o, "RES") == "0")
        return false;
    int key = 0;
    if (cmd == "CITIES") {
        MapSendCities();
    } else if (cmd == "SETCITY") {
        if (!ToKey(MemberText(o, "KEY"), key))
            return true;
        if (gCityFollower)
            gCityFollower(key);
    } else if (cmd == "ZONE_RECT_LIST") {
        if (ToKey(MemberText(o, "KEY"), key))
            MapSendZoneRects(key);
    } else if (cmd == "ZONE_LIST") {
        if (ToKey(MemberText(o, "KEY"), key))
            MapSendZones(key);
    } else if (cmd == "ZONE_RECT_SAVE") {
        SaveZonePolygon(o);
    }
    return true;
}

namespace {
// The map's own messages come here unless a handler of their own is set (a test's).
[[maybe_unused]] const bool kHandlesMapMessages = [] {
    // Runs during static initialisation, so the handler is registered without a call from start-up
    // code; the constant exists only to carry this initialiser.
    SetDefaultMapMessageHandler(&HandleMapMessage);
    return true;
}();
}  // namespace

}  // namespace dorvik::desktop
