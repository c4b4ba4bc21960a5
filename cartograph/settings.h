// Where the map library finds its web services, read from k_cartograph.ini beside the
// library, so an office can run its own Nominatim and OSRM servers.
#pragma once

#include <string>

namespace cartograph {

struct Settings {
    // Base addresses: scheme, host, optional port and path prefix, no trailing "/".
    std::string nominatimUrl = "https://nominatim.openstreetmap.org";
    std::string osrmUrl = "https://router.project-osrm.org";
    std::string googleGeocodingUrl = "https://maps.googleapis.com";
    std::string googleDirectionsUrl = "https://maps.googleapis.com";
    long connectTimeoutMs = 10000;
    long timeoutMs = 30000;
};

// Reads section [Services] of the ini file at path. Keys are compared without regard to
// case; a missing file, key or unusable value keeps the default.
Settings LoadSettings(const std::string& path);

}  // namespace cartograph
