/*
 * Turns addresses into points and routes into lengths by exchanging JSON with K_PROCESS_DATA of
 * libk_cartograph.so. Entry finds that function once, Ask sends one request and parses the reply,
 * and Geocode and RouteKm build their requests on top. RouteKm calls Geocode for stops without
 * coordinates before it asks for the length. The calls block until the library answers.
 */
#include "outside/k_mapdraw/route.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "cartograph/k_cartograph.h"
#include "platform/json/ordered_json.h"

namespace kmap {
namespace {

// The outcome is kept for the life of the process, failure included: a library that was missing at
// the first call is not tried again. The handle stays open so that the pointer remains valid.
KProcessDataFunction Entry() {
    static std::once_flag once;
    static KProcessDataFunction entry = nullptr;
    std::call_once(once, [] {
        Dl_info info{};
        // Looks up the file that contains this very function; /opt/app/x.so leads to
        // /opt/app/libk_cartograph.so.
        if (!dladdr(reinterpret_cast<void*>(&Entry), &info) || !info.dli_fname)
            return;
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        path =
            (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libk_cartograph.so";
        // Never from the search path: only the library shipped beside us.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            entry = reinterpret_cast<KProcessDataFunction>(dlsym(handle, "K_PROCESS_DATA"));
    });
    return entry;
}

bool Ask(const std::string& request, Json::Value& answer) {
    KProcessDataFunction entry = Entry();
    if (!entry)
        return false;
    std::vector<char> buf(8192, 0);
    const int n =
        entry(request.c_str(), static_cast<int>(request.size()), buf.data(), static_cast<int>(buf.size()));
    if (n <= 0)
        return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* text = buf.data();
    return reader->parse(text, text + std::char_traits<char>::length(text), &answer, nullptr) &&
           answer.isObject();
}

dorvik::mapjson::Object AddressObject(const Address& a) {
    dorvik::mapjson::Object o;
    o.add("CITY", a.city).add("Address", a.street).add("House", a.house);
    // Coordinates are sent only when known, so 0, 0 is not passed on as a real place.
    if (a.known())
        o.add("LAT", dorvik::mapjson::Number(a.at.lat)).add("LON", dorvik::mapjson::Number(a.at.lon));
    return o;
}

}  // namespace

bool Geocode(const Address& address, GeoPoint& out) {
    const std::string request = dorvik::mapjson::Object()
                                    .add("CMD", "GETCOORD")
                                    .add("Address", std::vector{AddressObject(address)})
                                    .str();
    Json::Value answer;
    if (!Ask(request, answer) || answer["RES"].asString() != "0")
        return false;
    GeoPoint p;
    // A zero coordinate counts as not found, matching Address::known(). The caller's point is
    // written only on success.
    if (!ReadNumber(answer, "LAT", p.lat) || !ReadNumber(answer, "LON", p.lon) || p.lat == 0 || p.lon == 0)
        return false;
    out = p;
    return true;
}

bool RouteKm(const std::vector<Address>& route, double& km, std::vector<GeoPoint>& points) {
    km = 0;
    points.clear();
    if (route.size() < 2)
        return false;
    std::vector<dorvik::mapjson::Object> stops;
    // A copy, so Geocode can fill in the coordinates for the request without changing the caller's
    // route. After a failure, points may still hold the stops resolved so far.
    for (Address a : route) {
        if (!a.known() && !Geocode(a, a.at))
            return false;
        points.push_back(a.at);
        stops.push_back(AddressObject(a));
    }
    const std::string request = dorvik::mapjson::Object().add("CMD", "GETPRICE").add("Address", stops).str();
    Json::Value answer;
    double length = 0;
    if (!Ask(request, answer) || answer["RES"].asString() != "0" || !ReadNumber(answer, "LENGTH", length) ||
        length <= 0)
        return false;
    km = length;
    return true;
}

// Only text between quotes counts. "A","1","B","2" gives A 1 in cityFrom and B 2 in cityTo; an
// empty "" still takes its place, which keeps the pairs aligned.
std::vector<Address> ParseRouteText(const std::string& text, const std::string& cityFrom,
                                    const std::string& cityTo) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        items.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    std::vector<Address> route;
    // A street left without a house at the end is dropped: five items give two addresses.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) route.push_back({items[i], items[i + 1], {}, {}});
    for (std::size_t i = 0; i < route.size(); ++i) route[i].city = i + 1 == route.size() ? cityTo : cityFrom;
    return route;
}

}  // namespace kmap
