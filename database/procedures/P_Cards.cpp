// Client cards: here a card by its number or key.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 7: {
            const Value& key = p.in("@UniKey");
            const char* select = "SELECT UniKey, CardNumber, ActiveBalance, Discount, isEnabled, isHasCash FROM Cards ";
            if (!key.isNull() && key.asInt() > 0)
                p.setResult(p.db.query(std::string(select) + "WHERE UniKey = ?", {Value(key.asInt())}));
            else
                p.setResult(p.db.query(std::string(select) + "WHERE CardNumber = ? ORDER BY UniKey LIMIT 1",
                                       {Value(p.in("@CardNumber").asText())}));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Cards",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CardNumber", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
