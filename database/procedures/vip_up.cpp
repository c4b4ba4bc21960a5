// VIP clients: here the client of a telephone number.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query("SELECT V.UniKey, V.FIO, V.TEL, V.Discount, V.isEnabled, V.Comment FROM VIP V WHERE 1=1" +
                                   p.selectOrder("V.FIO")));
            return;
        case 7: {  // the enabled VIP client of a number; NULL when none
            db::Recordset rs = p.db.query("SELECT UniKey FROM VIP WHERE TEL = ? AND isEnabled = 1 ORDER BY UniKey LIMIT 1",
                                          {Value(p.in("@TEL").asText())});
            p.setOut("@UniKey", rs.empty() ? Value() : Value(rs["UniKey"].asInt()));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"vip_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@TEL", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
