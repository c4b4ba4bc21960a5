// Tariffs.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            // A taxi service limits the list to its own tariffs.
            const db::Value& service = p.in("@LPSrc");
            if (!service.isNull() && service.asInt() > 0) {
                p.setResult(p.db.query("SELECT rrr.* FROM Rates rrr WHERE rrr.UniKey IN "
                                       "(SELECT Rate FROM LPSrcRateLink WHERE LPSrc = ?)" +
                                           p.selectOrder("rrr.RateName"),
                                       {db::Value(service.asInt())}));
                return;
            }
            p.setResult(p.db.query("SELECT rrr.* FROM Rates rrr WHERE 1=1" + p.selectOrder("rrr.RateName")));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Rates",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@LPSrc", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
