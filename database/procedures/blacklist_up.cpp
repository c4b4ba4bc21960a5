// The client phone directory: a number's card as the phone record reads it, its type,
// and the phone types (mobile, local, internal).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The card with what the phone record needs besides its own columns. Orders are not
// counted here: the count of a number's unfinished orders comes with the orders table.
constexpr const char* kCardSelect =
    "SELECT B.UniKey, B.NUMTEL, B.BlackListComment, B.isBlackList, B.StatCallAll, B.PrevStatCallAll, "
    "B.StatRefusal, B.PrevStatRefusal, B.PhoneType, B.Word1, B.isAudioRobotEnabled, B.sGeoRegionFrom, "
    "B.sStreetFrom, B.sHouseFrom, B.sLatFrom, B.sLonFrom, B.sGeoRegionTo, B.sStreetTo, B.sHouseTo, B.sLatTo, "
    "B.sLonTo, B.ClientNames, B.CardKey, 0 AS isActiveZakazCount, "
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
        case 1:  // the directory's numbers; the caller's conditions name the table bbb
            p.setResult(p.db.query(
                "SELECT bbb.UniKey, bbb.NUMTEL, bbb.PhoneType, bbb.BlackListComment, bbb.isBlackList FROM BLACKLIST bbb "
                "WHERE 1=1" + p.selectOrder("bbb.NUMTEL")));
            return;
        case 15:
            p.setResult(p.db.query("SELECT UniKey, PhoneTypeName FROM PhoneTypes ORDER BY UniKey"));
            return;
        case 16:  // the type of a known number
            p.setResult(p.db.query("SELECT UniKey, PhoneType FROM BLACKLIST WHERE NUMTEL = ? ORDER BY UniKey LIMIT 1",
                                   {Value(p.in("@NUMTEL").asText())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"blacklist_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@NUMTEL", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 15}}};

}  // namespace
}  // namespace dorvik::procedures
