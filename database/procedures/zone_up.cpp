// Zones (parkings), their polygons and the geo regions.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6:
            // The key order is the order in which overlapping polygons are tried when a
            // point is bound to a zone, so it must not change with a zone's name.
            p.setResult(p.db.query("SELECT UniKey AS UNIKEY, NAMEZONE, GeoRegion FROM Zone ORDER BY UniKey"));
            return;
        case 11: {
            // A user bound to some geo regions sees only those; without a user, or for a
            // user bound to none, every region is listed.
            const Value& user = p.in("@CurrentUserUniKey");
            if (!user.isNull() &&
                !p.db.query("SELECT UniKey FROM UserGeoRegions WHERE UserKey = ? LIMIT 1", {Value(user.asInt())})
                     .empty()) {
                p.setResult(p.db.query(
                    "SELECT G.UniKey, G.NameGeoRegion, G.isEnabled, G.lat, G.lon FROM GeoRegions G WHERE G.UniKey IN "
                    "(SELECT GeoRegion FROM UserGeoRegions WHERE UserKey = ?) ORDER BY G.NameGeoRegion",
                    {Value(user.asInt())}));
            } else {
                p.setResult(p.db.query(
                    "SELECT G.UniKey, G.NameGeoRegion, G.isEnabled, G.lat, G.lon FROM GeoRegions G ORDER BY G.NameGeoRegion"));
            }
            return;
        }
        case 24:  // every neighbour pair, for the drivers' server
            p.setResult(p.db.query("SELECT ZoneMain, ZoneNear FROM ZoneNear ORDER BY UniKey"));
            return;
        case 25: {  // a polygon point appended to a zone
            const Value zone(p.in("@ZoneFrom").asInt());
            db::Recordset last = p.db.query("SELECT MAX(Pos) AS Pos FROM ZoneRect WHERE Zone = ?", {zone});
            p.db.exec("INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (?, ?, ?, ?)",
                      {zone, Value(last["Pos"].asInt() + 1), Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble())});
            return;
        }
        case 30:  // a zone's polygon cleared
            p.db.exec("DELETE FROM ZoneRect WHERE Zone = ?", {Value(p.in("@ZoneFrom").asInt())});
            return;
        case 29:
            // The zone's region comes along, so the map can be sent one region's polygons.
            p.setResult(p.db.query(
                "SELECT R.UniKey, R.Zone, R.Pos, R.LAT, R.LON, Z.GeoRegion FROM ZoneRect R "
                "LEFT JOIN Zone Z ON Z.UniKey = R.Zone ORDER BY R.Zone, R.Pos, R.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"zone_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@ZoneFrom", Type::Int},
                                  {"@lat", Type::Float},
                                  {"@lon", Type::Float},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{11, 24, 29}}};

}  // namespace
}  // namespace dorvik::procedures
