// Cash operation types.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query("SELECT T.UniKey, T.IsDefault, T.CashInName, T.Comments FROM CashInT T WHERE 1=1" +
                                   p.selectOrder("T.UniKey")));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_CashInT",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
