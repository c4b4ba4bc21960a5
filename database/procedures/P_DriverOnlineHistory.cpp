// When a driver went on and off line.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT H.UniKey AS UNIKEY, H.isManual, H.DateBegin, H.DateEnd, CT.ClientTypeName, H.DateAcceptPhoto, "
                "H.DateRejectPhoto FROM DriverOnlineHistory H LEFT JOIN DriverClientType CT ON CT.UniKey = H.ClientType "
                "WHERE H.Driver = ?" + p.selectOrder("DateBegin DESC"),
                {Value(p.in("@Driver").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverOnlineHistory",
                                 {{"@R", Type::Int}, {"@Driver", Type::Int}, {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::Codes{.reads = {1}}}};

}  // namespace
}  // namespace dorvik::procedures
