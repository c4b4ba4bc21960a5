#include "cartograph/mapservices.h"

#include <curl/curl.h>
#include <json/json.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "servicekit/helpers.h"

namespace cartograph {
namespace {

constexpr char kUserAgent[] = "k_cartograph/" K_CARTOGRAPH_VERSION;
// A geocoding answer is a few hundred bytes and a long route's directions a few hundred
// kilobytes; a server sending more than this is not one we want in memory.
constexpr std::size_t kMaxResponseBytes = 16 * 1024 * 1024;
constexpr long kMaxRedirects = 10;

std::once_flag g_curlInitOnce;
bool g_curlReady = false;

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t bytes = size * count;
    if (bytes > kMaxResponseBytes - body->size())
        return 0;  // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

bool IsNullOrEmpty(const Json::Value& value) {
    return value.isNull() || value.empty();
}

// The member, when the value is an object that has it and it is neither null nor an
// empty container.
const Json::Value* Child(const Json::Value& value, const char* name) {
    if (!value.isObject())
        return nullptr;
    const Json::Value* child = value.find(name, name + std::char_traits<char>::length(name));
    if (child == nullptr || IsNullOrEmpty(*child))
        return nullptr;
    return child;
}

// The first element, when the value is an array with one that is neither null nor empty.
const Json::Value* FirstElement(const Json::Value& value) {
    if (!value.isArray() || value.empty() || IsNullOrEmpty(value[0]))
        return nullptr;
    return &value[0];
}

// A scalar's text; containers and null have none.
std::optional<std::string> ScalarText(const Json::Value& value) {
    if (value.isNull() || value.isArray() || value.isObject())
        return std::nullopt;
    return value.asString();
}

// One HTTP GET on an easy handle of its own, with its own response text.
class WebRequest {
  public:
    WebRequest() {
        std::call_once(g_curlInitOnce, [] { g_curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
        if (g_curlReady)
            handle_ = curl_easy_init();
    }
    ~WebRequest() {
        if (handle_ != nullptr)
            curl_easy_cleanup(handle_);
    }
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool Ready() const { return handle_ != nullptr; }

    std::optional<std::string> Escape(const std::string& text) {
        if (text.size() > static_cast<std::size_t>(INT32_MAX))
            return std::nullopt;
        char* escaped = curl_easy_escape(handle_, text.data(), static_cast<int>(text.size()));
        if (escaped == nullptr)
            return std::nullopt;
        std::string result(escaped);
        curl_free(escaped);
        return result;
    }

    // The answer's JSON root; nothing when the transfer fails, the body is empty or is
    // not JSON, or its root is null, empty or the number 0.
    std::optional<Json::Value> GetJson(const Settings& settings, const std::string& url) {
        body_.clear();
        // A service asked over https is never followed to plain http: the redirect would
        // send the addresses asked for, and take the answer, in the clear.
        const bool secure = url.size() >= 6 && strncasecmp(url.c_str(), "https:", 6) == 0;
        const bool configured =
            curl_easy_setopt(handle_, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
                CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, AppendBody) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body_) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, settings.timeoutMs) == CURLE_OK &&
            // Time-outs must not be delivered by SIGALRM in a library called from many threads.
            curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        // Peer and host verification of TLS stay at libcurl's default: on.
        if (!configured)
            return std::nullopt;

        if (curl_easy_perform(handle_) != CURLE_OK || body_.empty())
            return std::nullopt;

        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        if (!reader->parse(body_.data(), body_.data() + body_.size(), &root, nullptr))
            return std::nullopt;
        if (IsNullOrEmpty(root) || (root.isNumeric() && root.asDouble() == 0))
            return std::nullopt;
        return root;
    }

  private:
    CURL* handle_ = nullptr;
    std::string body_;
};

std::string CoordinatePair(double first, double second) {
    return sk::FloatToStr6(first) + "," + sk::FloatToStr6(second);
}

std::optional<Json::Value> Geocode(const Settings& settings, const std::string& base, const char* pathBefore,
                                   const char* pathAfter, const std::string& query) {
    WebRequest request;
    if (!request.Ready())
        return std::nullopt;
    const auto escaped = request.Escape(query);
    if (!escaped)
        return std::nullopt;
    return request.GetJson(settings, base + pathBefore + *escaped + pathAfter);
}

std::optional<Json::Value> Get(const Settings& settings, const std::string& url) {
    WebRequest request;
    if (!request.Ready())
        return std::nullopt;
    return request.GetJson(settings, url);
}

// A leg's "duration" or "distance" → "value", read as a whole number.
std::optional<long long> LegValue(const Json::Value& leg, const char* name) {
    if (!leg.isObject())
        return std::nullopt;
    const Json::Value* part = leg.find(name, name + std::char_traits<char>::length(name));
    if (part == nullptr || !part->isObject())
        return std::nullopt;
    const Json::Value* value = part->find("value", "value" + 5);
    if (value == nullptr || !value->isNumeric())
        return std::nullopt;
    const double number = value->asDouble();
    if (!std::isfinite(number) || std::fabs(number) > 9e15)
        return std::nullopt;
    return static_cast<long long>(number);
}

bool ReadNumberPair(const Json::Value& object, const char* firstName, const char* secondName, double& first,
                    double& second) {
    if (!object.isObject())
        return false;
    const Json::Value& a = object[firstName];
    const Json::Value& b = object[secondName];
    if (!a.isNumeric() || !b.isNumeric())
        return false;
    first = a.asDouble();
    second = b.asDouble();
    return true;
}

}  // namespace

double ParseDecimal(std::string text) {
    sk::ReplaceAll(text, ",", ".");
    std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+')
        ++at;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

bool GeocodeNominatim(const Settings& settings, const std::string& query, double& lat, double& lon) {
    const auto root = Geocode(settings, settings.nominatimUrl, "/search?format=json&limit=1&q=", "", query);
    if (!root)
        return false;
    const Json::Value* place = FirstElement(*root);
    if (place == nullptr || !place->isObject())
        return false;

    const Json::Value& latValue = place->isMember("lat") ? (*place)["lat"] : Json::Value("0");
    const auto latText = ScalarText(latValue);
    if (!latText || latText->empty())
        return false;
    lat = ParseDecimal(*latText);

    const Json::Value& lonValue = place->isMember("lon") ? (*place)["lon"] : Json::Value("");
    const auto lonText = ScalarText(lonValue);
    if (!lonText || lonText->empty())
        return false;
    lon = ParseDecimal(*lonText);

    const auto kind =
        place->isMember("class") ? ScalarText((*place)["class"]) : std::optional<std::string>("");
    return kind && *kind == "place";
}

bool GeocodeGoogle(const Settings& settings, const std::string& query, double& lat, double& lon) {
    const auto root = Geocode(settings, settings.googleGeocodingUrl,
                              "/maps/api/geocode/json?address=", "&sensor=false", query);
    if (!root)
        return false;
    const Json::Value* results = Child(*root, "results");
    const Json::Value* first = results ? FirstElement(*results) : nullptr;
    const Json::Value* geometry = first ? Child(*first, "geometry") : nullptr;
    const Json::Value* location = geometry ? Child(*geometry, "location") : nullptr;
    if (location == nullptr)
        return false;

    const Json::Value& latValue = (*location)["lat"];
    lat = latValue.isNumeric() ? latValue.asDouble() : 0;
    if (lat == 0)
        return false;
    const Json::Value& lngValue = (*location)["lng"];
    lon = lngValue.isNumeric() ? lngValue.asDouble() : 0;
    return lon != 0;
}

bool RouteOsrm(const Settings& settings, const std::vector<GeoPoint>& points, double& distance,
               double& time) {
    if (points.size() < 2)
        return false;
    // OSRM's route service takes longitude first.
    std::string url = settings.osrmUrl + "/route/v1/driving/";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            url += ";";
        url += CoordinatePair(points[i].lon, points[i].lat);
    }
    url += "?overview=false";

    const auto root = Get(settings, url);
    if (!root)
        return false;
    if (const Json::Value* routes = Child(*root, "routes")) {
        const Json::Value* route = FirstElement(*routes);
        return route != nullptr && ReadNumberPair(*route, "distance", "duration", distance, time);
    }
    // Older OSRM servers answered with a route summary.
    if (const Json::Value* summary = Child(*root, "route_summary"))
        return ReadNumberPair(*summary, "total_distance", "total_time", distance, time);
    return false;
}

bool RouteGoogle(const Settings& settings, const std::vector<GeoPoint>& points, double& distance,
                 double& time) {
    if (points.size() < 2)
        return false;
    std::string url = settings.googleDirectionsUrl + "/maps/api/directions/json?origin=" +
                      CoordinatePair(points.front().lat, points.front().lon) +
                      "&destination=" + CoordinatePair(points.back().lat, points.back().lon);
    if (points.size() > 2) {
        url += "&waypoints=";
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            if (i > 1)
                url += "%7C";  // "|", the waypoint separator
            url += CoordinatePair(points[i].lat, points[i].lon);
        }
    }
    url += "&sensor=false";

    const auto root = Get(settings, url);
    if (!root)
        return false;
    const Json::Value* routes = Child(*root, "routes");
    if (routes == nullptr || !routes->isArray())
        return false;

    // Google may offer alternatives; the first route is the one it recommends, and adding
    // up the others would count the trip several times.
    long long totalTime = 0;
    long long totalDistance = 0;
    const Json::Value& route = (*routes)[0];
    if (const Json::Value* legs = Child(route, "legs"); legs != nullptr && legs->isArray()) {
        for (const Json::Value& leg : *legs) {
            const auto legTime = LegValue(leg, "duration");
            const auto legDistance = LegValue(leg, "distance");
            if (!legTime || !legDistance)
                return false;
            totalTime += *legTime;
            totalDistance += *legDistance;
        }
    }
    time = static_cast<double>(totalTime);
    distance = static_cast<double>(totalDistance);
    return true;
}

}  // namespace cartograph
