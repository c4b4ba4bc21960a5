// Order sources (where an order came from: telephone trunk, site, application).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            p.setResult(p.db.query(
                "SELECT O.UniKey, O.SrcName, O.LPSrc, L.LPSrcName, O.TrunkName, O.isEnabled FROM OrdersSrc O "
                "LEFT JOIN LPSrc L ON L.UniKey = O.LPSrc WHERE 1=1" +
                p.selectOrder("O.SrcName")));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_OrdersSrc",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
