// The places drivers stand in queues at, with their centres: geo regions or zones.
#include "database/procedures/codes/P_Parkings.h"
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

const db::RegisterProcedure reg{FixedListsProcedure(
    "P_Parkings",
    {// geo regions: a region's own centre, or the middle of its zones' centres when it has none
     {proc::P_Parkings::GeoRegions,
      "SELECT G.UniKey, G.NameGeoRegion AS GeoName, "
      "CASE WHEN G.lat <> 0 OR G.lon <> 0 THEN G.lat "
      "ELSE (SELECT AVG(Z.LAT) FROM Zone Z WHERE Z.GeoRegion = G.UniKey AND Z.LAT <> 0) END AS lat, "
      "CASE WHEN G.lat <> 0 OR G.lon <> 0 THEN G.lon "
      "ELSE (SELECT AVG(Z.LON) FROM Zone Z WHERE Z.GeoRegion = G.UniKey AND Z.LON <> 0) END AS lon, "
      "G.radius, G.UniKey AS KeyGeo FROM GeoRegions G WHERE G.isEnabled = 1 ORDER BY G.UniKey"},
     // zones
     {proc::P_Parkings::Zones,
      "SELECT Z.UniKey, Z.NAMEZONE AS GeoName, Z.LAT AS lat, Z.LON AS lon, Z.Radius AS radius, "
      "Z.GeoRegion AS KeyGeo FROM Zone Z ORDER BY Z.UniKey"}})};

}  // namespace
}  // namespace dorvik::procedures
