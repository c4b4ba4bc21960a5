// Client cards: here a card by its number or key.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6:  // the number of a card
            p.setResult(p.db.query("SELECT UniKey, CardNumber FROM Cards WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case 7: {
            const Value& key = p.in("@UniKey");
            const char* select = "SELECT UniKey, CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, CardLimitMin FROM Cards ";
            if (!key.isNull() && key.asInt() > 0)
                p.setResult(p.db.query(std::string(select) + "WHERE UniKey = ?", {Value(key.asInt())}));
            else
                p.setResult(p.db.query(std::string(select) + "WHERE CardNumber = ? ORDER BY UniKey LIMIT 1",
                                       {Value(p.in("@CardNumber").asText())}));
            return;
        }
        case 9:  // the card pays the order: only a card that exists and is enabled
            p.db.exec("UPDATE base SET Card = ? WHERE UniKey = ? AND EXISTS "
                      "(SELECT 1 FROM Cards C WHERE C.UniKey = ? AND C.isEnabled = 1)",
                      {Value(p.in("@UniKey").asInt()), Value(p.in("@Order").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        case 10:  // the card no longer pays the order
            p.db.exec("UPDATE base SET Card = NULL WHERE UniKey = ? AND Card = ?",
                      {Value(p.in("@Order").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Cards",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CardNumber", Type::Text},
                                  {"@Order", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{6, 7}}};

}  // namespace
}  // namespace dorvik::procedures
