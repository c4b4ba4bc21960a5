/*
 * Turns the text of one JSON request into the text of its JSON reply. HandleRequest parses and
 * checks the request, picks the provider and passes the address list to GetPrice or GetCoord. Both
 * read an element through ReadAddress and geocode it when its coordinates are missing; GetPrice
 * then measures one route through the points, while GetCoord reports the last address it reached.
 * A refused request yields no reply, but an accepted one gets a reply even when its lookup or
 * route fails.
 */
#include "cartograph/requests.h"

#include <json/json.h>

#include <memory>
#include <vector>

#include "cartograph/mapservices.h"
#include "servicekit/helpers.h"

namespace cartograph {
namespace {

// A member's text: the default when the value is not an object or lacks the member;
// numbers and booleans as jsoncpp writes them; null and containers as an empty text.
std::string MemberText(const Json::Value& value, const char* name, const char* fallback) {
    if (!value.isObject() || !value.isMember(name))
        return fallback;
    const Json::Value& member = value[name];
    if (member.isNull() || member.isArray() || member.isObject())
        return {};
    return member.asString();
}

struct AddressFields {
    std::string query;
    double lat = 0;
    double lon = 0;

    // A coordinate of exactly 0 stands for one not given, so both must be non-zero for the
    // geocoder to be skipped.
    bool Known() const { return lat != 0 && lon != 0; }
};

// CITY "Town", Address "Main" and House "10" give the query "Town,Main, 10". Missing parts leave
// their separators in place, and cityFallback applies when CITY is absent, not when it is null.
AddressFields ReadAddress(const Json::Value& element, const char* cityFallback) {
    AddressFields fields;
    fields.query = MemberText(element, "CITY", cityFallback) + "," + MemberText(element, "Address", "") +
                   ", " + MemberText(element, "House", "");
    fields.lat = ParseDecimal(MemberText(element, "LAT", "0"));
    fields.lon = ParseDecimal(MemberText(element, "LON", "0"));
    return fields;
}

std::string GetPrice(const Json::Value& addresses, bool google, const Settings& settings) {
    std::vector<GeoPoint> points;
    bool everyAddressFound = true;
    for (const Json::Value& element : addresses) {
        AddressFields address = ReadAddress(element, "");
        if (!address.Known()) {
            double lat = 0;
            double lon = 0;
            const bool found = google ? GeocodeGoogle(settings, address.query, lat, lon)
                                      : GeocodeNominatim(settings, address.query, lat, lon);
            if (!found) {
                // Leaving the stop out would measure a shorter trip and price it too low.
                everyAddressFound = false;
                break;
            }
            address.lat = lat;
            address.lon = lon;
        }
        points.push_back({address.lat, address.lon});
    }

    double distance = 0;
    double time = 0;
    bool routed = false;
    // A single address is still geocoded above, but without a second point there is nothing to
    // measure and the reply carries RES "1".
    if (everyAddressFound && points.size() >= 2) {
        routed = google ? RouteGoogle(settings, points, distance, time)
                        : RouteOsrm(settings, points, distance, time);
    }
    if (!routed) {
        distance = 0;
        time = 0;
    }
    // Metres become kilometres here, so 12500 is sent as "12.500000"; the time stays in seconds.
    return std::string("{\"CMD\":\"GETPRICE\",\"RES\":\"") + (routed ? "0" : "1") + "\",\"LENGTH\":\"" +
           sk::FloatToStr6(distance / 1000) + "\",\"TIME\":\"" + sk::FloatToStr6(time) + "\"}";
}

std::string GetCoord(const Json::Value& addresses, bool google, const Settings& settings) {
    double lat = 0;
    double lon = 0;
    // Set only by a geocoder, so a list whose addresses all bring their own coordinates returns
    // the last pair with RES "1".
    bool found = false;
    for (const Json::Value& element : addresses) {
        // An empty element ends the walk, and the address before it stays the answer.
        if (element.isNull() || element.empty())
            break;
        if (element.isObject() && element.isMember("Address")) {
            const Json::Value& street = element["Address"];
            if (street.isNull() || ((street.isArray() || street.isObject()) && street.empty()))
                break;
        }
        AddressFields address = ReadAddress(element, "0");
        if (!address.Known()) {
            found = google ? GeocodeGoogle(settings, address.query, address.lat, address.lon)
                           : GeocodeNominatim(settings, address.query, address.lat, address.lon);
        }
        // Copied even after a failed lookup, because the geocoder may have written coordinates
        // before it returned false.
        lat = address.lat;
        lon = address.lon;
    }
    return std::string("{\"CMD\":\"GETCOORD\",\"RES\":\"") + (found ? "0" : "1") + "\",\"LAT\":\"" +
           sk::FloatToStr6(lat) + "\",\"LON\":\"" + sk::FloatToStr6(lon) + "\"}";
}

}  // namespace

std::optional<std::string> HandleRequest(const char* request, const std::function<Settings()>& loadSettings) {
    if (request == nullptr)
        return std::nullopt;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    const char* end = request + std::char_traits<char>::length(request);
    if (!reader->parse(request, end, &root, nullptr))
        return std::nullopt;
    // Has to come before the member lookups below, which jsoncpp allows only on an object or null.
    if (!root.isObject() || root.empty())
        return std::nullopt;

    const std::string command = MemberText(root, "CMD", "");
    if (command.empty())
        return std::nullopt;

    std::string provider = "OPENSTREETMAP";
    if (root.isMember("MAPPROVIDER")) {
        const Json::Value& member = root["MAPPROVIDER"];
        if (!member.isNull() && !member.isArray() && !member.isObject())
            provider = member.asString();
    }
    const bool google = provider == "GOOGLE";

    if (!root.isMember("Address"))
        return std::nullopt;
    const Json::Value& addresses = root["Address"];
    if (!addresses.isArray() || addresses.empty())
        return std::nullopt;

    if (command == "GETPRICE")
        return GetPrice(addresses, google, loadSettings());
    if (command == "GETCOORD")
        return GetCoord(addresses, google, loadSettings());
    return std::nullopt;
}

}  // namespace cartograph
