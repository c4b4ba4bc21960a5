// Order types (transport types) and their distribution circles.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            p.setResult(p.db.query("SELECT T.* FROM ZAKAZ_TYPE T WHERE 1=1" +
                                   p.selectOrder("T.Pos, T.UniKey")));
            return;
        }
        case 14:  // every distribution circle of every type, in circle order
            p.setResult(p.db.query("SELECT J.* FROM ZakazTypeJava J ORDER BY J.ZAKAZ_TYPE, J.JNumCircle, J.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_ZakazType",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
