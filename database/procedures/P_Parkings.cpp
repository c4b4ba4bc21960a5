// The places drivers stand in queues at, with their centres: geo regions or zones.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:  // geo regions
            p.setResult(p.db.query(
                // A region's own centre, or the middle of its zones' centres when it has none.
                "SELECT G.UniKey, G.NameGeoRegion AS GeoName, "
                "CASE WHEN G.lat <> 0 OR G.lon <> 0 THEN G.lat "
                "ELSE (SELECT AVG(Z.LAT) FROM Zone Z WHERE Z.GeoRegion = G.UniKey AND Z.LAT <> 0) END AS lat, "
                "CASE WHEN G.lat <> 0 OR G.lon <> 0 THEN G.lon "
                "ELSE (SELECT AVG(Z.LON) FROM Zone Z WHERE Z.GeoRegion = G.UniKey AND Z.LON <> 0) END AS lon, "
                "G.radius, G.UniKey AS KeyGeo FROM GeoRegions G WHERE G.isEnabled = 1 ORDER BY G.UniKey"));
            return;
        case 2:  // zones
            p.setResult(p.db.query(
                "SELECT Z.UniKey, Z.NAMEZONE AS GeoName, Z.LAT AS lat, Z.LON AS lon, Z.Radius AS radius, "
                "Z.GeoRegion AS KeyGeo FROM Zone Z ORDER BY Z.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Parkings", {{"@R", Type::Int}}, Body, db::Codes{.reads = {1, 2}}}};

}  // namespace
}  // namespace dorvik::procedures
