// The minutes to the client a driver reports for the order he holds.
#include "database/procedures/codes/P_SMS_Ptr.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_SMS_Ptr::TimeToClient:
            // An order already closed keeps its last reported minutes, and so does one whose
            // ZAKAZPLACE is NULL, since a comparison with NULL is not true in SQL. In both cases
            // no row is changed and the caller gets no sign of it.
            p.db.exec(
                "UPDATE base SET TIMETOCLIENT = ?, TimeToClientUpdate = ? WHERE UniKey = ? AND ZAKAZPLACE "
                "<> " +
                    InSql(proc::ZakazPlace::Closed),
                {Value(p.in("@TIMETOCLIENT").asInt()), Value(p.now()), Value(p.in("@ZAKAZ").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// @R is declared by hand here, as this procedure does not use ListParams.
const db::RegisterProcedure reg{{"P_SMS_Ptr",
                                 {{"@R", Type::Int}, {"@TIMETOCLIENT", Type::Int}, {"@ZAKAZ", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_SMS_Ptr::TimeToClient}}}};

}  // namespace
}  // namespace dorvik::procedures
