// Tariffs.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            p.setResult(p.db.query("SELECT rrr.* FROM Rates rrr WHERE 1=1" +
                                   p.selectOrder("rrr.RateName")));
            return;
        }
        case 16:  // every tariff with the counts the drivers' application is told
            p.setResult(p.db.query(
                "SELECT RR.*, (SELECT COUNT(*) FROM Rate_OtherService_Link_Driver WHERE Rate = RR.UniKey) AS OSCOUNT, "
                "(SELECT COUNT(*) FROM Rate_ZakazExitType_Link RZEL WHERE RZEL.Rate = RR.UniKey) AS OrderExitTypeCount "
                "FROM Rates RR ORDER BY RR.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Rates",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
