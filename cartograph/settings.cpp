/*
 * Reads an ini file line by line into a Settings that starts out with its defaults. LoadSettings
 * keeps track of whether it is inside the wanted section and hands the text of each known key to
 * SetUrl or SetMilliseconds, which overwrite their target only with a usable value. If a key
 * occurs twice, the last usable value wins.
 */
#include "cartograph/settings.h"

#include <strings.h>
#include <charconv>
#include <fstream>

#include "servicekit/helpers.h"

namespace cartograph {
namespace {

bool SameKey(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Drops every trailing "/" so that a path starting with "/" can follow directly; a value of
// slashes alone leaves the target as it was.
void SetUrl(std::string& target, std::string value) {
    while (!value.empty() && value.back() == '/') value.pop_back();
    if (!value.empty())
        target = std::move(value);
}

void SetMilliseconds(long& target, const std::string& value) {
    long parsed = 0;
    // The number must fill the whole value: "300ms" stops before the end and is ignored, as is a
    // number too large for long.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // Zero would mean "wait for ever" to the HTTP client, which is what the time-outs
    // are there to prevent.
    if (error == std::errc() && end == value.data() + value.size() && parsed > 0)
        target = parsed;
}

}  // namespace

Settings LoadSettings(const std::string& path) {
    Settings settings;
    std::ifstream file(path);
    if (!file)
        return settings;

    bool inSection = false;
    std::string line;
    while (std::getline(file, line)) {
        sk::TrimLeft(line);
        sk::TrimRight(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inSection = SameKey(line, "[Services]");
            continue;
        }
        // Only the first "=" splits the line, so a value may contain further ones.
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        sk::TrimRight(key);
        sk::TrimLeft(value);
        if (key.empty() || value.find_first_not_of(" \t") == std::string::npos)
            continue;

        if (SameKey(key, "NominatimURL"))
            SetUrl(settings.nominatimUrl, value);
        else if (SameKey(key, "OsrmURL"))
            SetUrl(settings.osrmUrl, value);
        else if (SameKey(key, "GoogleGeocodingURL"))
            SetUrl(settings.googleGeocodingUrl, value);
        else if (SameKey(key, "GoogleDirectionsURL"))
            SetUrl(settings.googleDirectionsUrl, value);
        else if (SameKey(key, "ConnectTimeoutMs"))
            SetMilliseconds(settings.connectTimeoutMs, value);
        else if (SameKey(key, "TimeoutMs"))
            SetMilliseconds(settings.timeoutMs, value);
    }
    return settings;
}

}  // namespace cartograph
