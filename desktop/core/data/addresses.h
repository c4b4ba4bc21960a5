// Streets and houses as the order card and the phone book read them: the zone of an address,
// a street's other name and the house number at the head of an address.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

// The zone of a house of a street (list 2 is the destination streets' copy), by the street's
// house patterns or the houses' coordinates as the office chose; 0 when none is found. The
// street's key, and with coordinates the house's place, are given back.
std::int32_t GetZoneFromStreet(int list, const QString& street, const QString& house, std::int32_t geoRegion,
                               std::int32_t& streetKey, double& lat, double& lon);
QString GetStreetAlternativeName(std::int32_t streetKey);
// The first word of an address, up to a blank, comma, dot or dash.
QString ExtractHouseNumber(const QString& address);

}  // namespace dorvik::desktop
