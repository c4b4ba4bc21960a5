// Houses with their coordinates and zone.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The driver at the pickup of his order reported where he stands: the order takes that
// point, and so does its house where the house has no point of its own yet (a driver's
// fix never overwrites coordinates the office entered).
void StorePickupPosition(ProcContext& p) {
    const Value lat(p.in("@lat").asDouble()), lon(p.in("@lon").asDouble());
    if (lat.asDouble() == 0 || lon.asDouble() == 0) return;
    const Value order(p.in("@UniKey").asInt());
    if (p.db.exec("UPDATE base SET LatFrom = ?, LonFrom = ? WHERE UniKey = ?", {lat, lon, order}) == 0) return;
    db::Recordset o = p.db.query("SELECT StreetFrom, HouseFrom, GeoRegion FROM base WHERE UniKey = ?", {order});
    if (o.empty() || o.value("HouseFrom").asText().empty()) return;
    std::string sql =
        "UPDATE COD_HOUSE SET lat = ?, lon = ? WHERE (lat = 0 OR lon = 0) AND ulower(HOUSE) = ulower(?) AND Street IN "
        "(SELECT UniKey FROM COD_STREET WHERE ulower(NAME_STREET) = ulower(?)";
    std::vector<Value> args{lat, lon, Value(o.value("HouseFrom").asText()), Value(o.value("StreetFrom").asText())};
    if (o.value("GeoRegion").asInt() != 0) {
        sql += " AND GeoRegion = ?";
        args.emplace_back(o.value("GeoRegion").asInt());
    }
    p.db.exec(sql + ")", args);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5: StorePickupPosition(p); return;
        case 6: {  // a house of a street named as the operator typed it, in a region or any
            std::string sql =
                "SELECT H.UniKey, H.Street, H.ZONE, H.lat, H.lon FROM COD_HOUSE H JOIN COD_STREET S ON S.UniKey = H.Street "
                "WHERE ulower(H.HOUSE) = ulower(?) AND ulower(S.NAME_STREET) = ulower(?)";
            std::vector<Value> args{Value(p.in("@HOUSE").asText()), Value(p.in("@StreetString").asText())};
            if (!p.in("@GeoRegion").isNull()) {
                sql += " AND S.GeoRegion = ?";
                args.push_back(Value(p.in("@GeoRegion").asInt()));
            }
            p.setResult(p.db.query(sql + " ORDER BY H.UniKey LIMIT 1", args));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_HOUSE",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@HOUSE", Type::Text},
                                  {"@StreetString", Type::Text},
                                  {"@GeoRegion", Type::Int},
                                  {"@lat", Type::Float},
                                  {"@lon", Type::Float},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
