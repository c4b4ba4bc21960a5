// The journal of a driver's application: logins, refusals, skipped and taken orders.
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
                "SELECT DOH.UniKey AS UNIKEY, DOH.DateIn, COALESCE(JT.JournalTypeName, '') AS DriverJournalType, "
                "B.DateIn AS ZakazDateIn, B.FullTrace FROM "
                "(SELECT UniKey, Driver, JournalType, Zakaz, DateCreate AS DateIn FROM DriverJournal) DOH "
                "LEFT JOIN DriverJournalTypes JT ON JT.UniKey = DOH.JournalType LEFT JOIN base B ON B.UniKey = DOH.Zakaz "
                "WHERE DOH.Driver = ?" + p.selectOrder("DOH.DateIn DESC"),
                {Value(p.in("@Driver").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverJournal",
                                 {{"@R", Type::Int}, {"@Driver", Type::Int}, {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::Codes{.reads = {1}}}};

}  // namespace
}  // namespace dorvik::procedures
