// Zones (parkings), their polygons and the geo regions.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 11: {
            // A user bound to some geo regions sees only those; without a user, or for a
            // user bound to none, every region is listed.
            const Value& user = p.in("@CurrentUserUniKey");
            if (!user.isNull() &&
                !p.db.query("SELECT UniKey FROM UserGeoRegions WHERE UserKey = ? LIMIT 1", {Value(user.asInt())})
                     .empty()) {
                p.setResult(p.db.query(
                    "SELECT G.UniKey, G.RegionName, G.isEnabled FROM GeoRegion G WHERE G.UniKey IN "
                    "(SELECT GeoRegion FROM UserGeoRegions WHERE UserKey = ?) ORDER BY G.RegionName",
                    {Value(user.asInt())}));
            } else {
                p.setResult(p.db.query("SELECT G.UniKey, G.RegionName, G.isEnabled FROM GeoRegion G ORDER BY G.RegionName"));
            }
            return;
        }
        case 29:
            p.setResult(p.db.query("SELECT UniKey, Zone, Pos, LAT, LON FROM ZoneRect ORDER BY Zone, Pos, UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"zone_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{11, 29}}};

}  // namespace
}  // namespace dorvik::procedures
