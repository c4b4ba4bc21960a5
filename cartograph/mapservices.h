// Geocoding and routing through the map web services: OpenStreetMap's Nominatim and
// OSRM, or Google's geocoding and directions services. Each operation makes one HTTP GET
// on its own handle and response text, so any number of threads may call them at once.
#pragma once

#include <string>
#include <vector>

#include "cartograph/settings.h"

namespace cartograph {

struct GeoPoint {
    double lat = 0;
    double lon = 0;
};

// Query text (UTF-8) to coordinates. The outputs are written as soon as they are read
// from the answer, so a failure may still have written some of them.
bool GeocodeNominatim(const Settings& settings, const std::string& query, double& lat, double& lon);
bool GeocodeGoogle(const Settings& settings, const std::string& query, double& lat, double& lon);

// Route through the points in order: distance in metres and driving time in seconds.
// Fewer than two points fail without a request; a failure writes nothing.
bool RouteOsrm(const Settings& settings, const std::vector<GeoPoint>& points, double& distance, double& time);
bool RouteGoogle(const Settings& settings, const std::vector<GeoPoint>& points, double& distance,
                 double& time);

// Decimal text of a coordinate or amount as JSON requests and answers carry it: a "," is
// taken for the decimal point, leading blanks are skipped, the number is read as far as it
// goes, and a text that does not begin with a finite number gives 0.
double ParseDecimal(std::string text);

}  // namespace cartograph
