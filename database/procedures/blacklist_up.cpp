// The client phone directory: a number's card as the phone record reads it, its type,
// and the phone types (mobile, local, internal).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The card with what the phone record needs besides its own columns, the count of the
// number's unfinished orders among them (the current call offers those first).
constexpr const char* kCardSelect =
    "SELECT B.UniKey, B.NUMTEL, B.BlackListComment, B.isBlackList, B.StatCallAll, B.PrevStatCallAll, "
    "B.StatRefusal, B.PrevStatRefusal, B.PhoneType, B.Word1, B.isAudioRobotEnabled, B.sGeoRegionFrom, "
    "B.sStreetFrom, B.sHouseFrom, B.sLatFrom, B.sLonFrom, B.sGeoRegionTo, B.sStreetTo, B.sHouseTo, B.sLatTo, "
    "B.sLonTo, B.ClientNames, B.CardKey, "
    "(SELECT COUNT(*) FROM base Z WHERE Z.Phone = B.NUMTEL AND Z.ZAKAZPLACE < 100) AS isActiveZakazCount, "
    "(SELECT COUNT(*) FROM Cards C WHERE C.PhoneKey = B.UniKey) AS CardCount FROM BLACKLIST B ";

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5: {  // the card of a number, or of a key when one is given
            const Value& key = p.in("@UniKey");
            if (!key.isNull() && key.asInt() > 0) {
                p.setResult(p.db.query(std::string(kCardSelect) + "WHERE B.UniKey = ?", {Value(key.asInt())}));
            } else {
                p.setResult(p.db.query(std::string(kCardSelect) + "WHERE B.NUMTEL = ? ORDER BY B.UniKey LIMIT 1",
                                       {Value(p.in("@NUMTEL").asText())}));
            }
            return;
        }
        case 1: {  // the directory; @Driver limits it to a driver's own numbers
            std::string sql =
                "SELECT bbb.UniKey, bbb.NUMTEL, bbb.PhoneType, bbb.isBlackList, 0 AS isMainDriver, bbb.ClientNames, "
                "bbb.BlackListComment, bbb.StatCallAll, bbb.sStreetFrom AS STREETFROM, bbb.sHouseFrom AS HouseFrom, "
                "bbb.sStreetTo AS StreetTo, bbb.sGeoRegionFrom AS GeoRegionFrom FROM BLACKLIST bbb WHERE 1=1";
            std::vector<Value> args;
            if (!p.in("@Driver").isNull()) {
                sql += " AND bbb.UniKey IN (SELECT PhoneKey FROM PhoneDrivers WHERE DriverKey = ?)";
                args.push_back(Value(p.in("@Driver").asInt()));
            }
            p.setResult(p.db.query(sql + p.selectOrder("bbb.UniKey"), args));
            return;
        }
        case 15:
            p.setResult(p.db.query("SELECT UniKey, PhoneTypeName FROM PhoneTypes ORDER BY UniKey"));
            return;
        case 16:  // the type of a known number
            p.setResult(p.db.query("SELECT UniKey, PhoneType FROM BLACKLIST WHERE NUMTEL = ? ORDER BY UniKey LIMIT 1",
                                   {Value(p.in("@NUMTEL").asText())}));
            return;
        case 19:  // numbers added since the highest key a local cache holds
            p.setResult(p.db.query("SELECT UniKey, NUMTEL FROM BLACKLIST WHERE UniKey > ? ORDER BY UniKey",
                                   {Value(p.in("@UniKey").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"blacklist_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@NUMTEL", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@Driver", Type::Int}},
                                 Body, db::ReadOnlyCodes{1, 15, 19}}};

}  // namespace
}  // namespace dorvik::procedures
