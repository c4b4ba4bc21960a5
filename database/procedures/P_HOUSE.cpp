// Houses with their coordinates and zone.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6: {  // a house of a street named as the operator typed it, in a region or any
            std::string sql =
                "SELECT H.UniKey, H.Street, H.ZONE, H.lat, H.lon FROM HOUSE H JOIN Streets S ON S.UniKey = H.Street "
                "WHERE ulower(H.HOUSE) = ulower(?) AND ulower(S.StreetName) = ulower(?)";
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
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
