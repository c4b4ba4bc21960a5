// Streets with their zone and geo region.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            std::string sql =
                "SELECT S.UniKey, S.StreetName, S.StreetName AS Name_street, S.Zone, Z.NAMEZONE, S.GeoRegion, G.RegionName, "
                "S.Patterns, S.Parity, S.AddSum, S.alternative_name FROM Streets S "
                "LEFT JOIN Zone Z ON Z.UniKey = S.Zone LEFT JOIN GeoRegion G ON G.UniKey = S.GeoRegion "
                "WHERE S.isEnabled = 1";
            std::vector<Value> args;
            const Value& user = p.in("@CurrentUserUniKey");
            if (!user.isNull() &&
                !p.db.query("SELECT UniKey FROM UserGeoRegions WHERE UserKey = ? LIMIT 1", {Value(user.asInt())})
                     .empty()) {
                sql += " AND S.GeoRegion IN (SELECT GeoRegion FROM UserGeoRegions WHERE UserKey = ?)";
                args.push_back(Value(user.asInt()));
            }
            sql += p.selectOrder("S.StreetName, S.UniKey");
            p.setResult(p.db.query(sql, args));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"Street_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
