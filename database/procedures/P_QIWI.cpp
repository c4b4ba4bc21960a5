// Payments that outside agents (payment terminals) took for drivers, and the agents'
// protocols.
#include "database/procedures/codes/P_QIWI.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_QIWI::List:
            // The joins sit in an inner query so that conditions added after WHERE 1=1 can use the
            // result names, such as FIO or ChannelName. LEFT JOIN keeps payments whose driver or
            // agent is not found; their name columns are then null.
            SelectList(p,
                       "SELECT * FROM (SELECT Q.UniKey AS UNIKEY, Q.DateIN, Q.txn_date, Q.SUMMA AS sum, "
                       "Q.account, Q.txn_id, Q.COMMENT, "
                       "Q.Driver, D.FA || ' ' || D.IM || ' ' || D.OT AS FIO, A.ChannelName FROM QIWI Q "
                       "LEFT JOIN DRIVERS D ON D.UniKey = Q.Driver LEFT JOIN QIWIProperties A ON A.UniKey = "
                       "Q.Agent) qqq WHERE 1=1",
                       "DateIN DESC");
            return;
        case proc::P_QIWI::Operators:
            p.setResult(p.db.query("SELECT UniKey AS UNIKEY, TypeName FROM QIWI_Operator ORDER BY UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

// Both codes are registered as reads: this procedure shows payments and operators but changes
// neither.
const db::RegisterProcedure reg{
    {"P_QIWI", ListParams(), Body, db::Codes{.reads = {proc::P_QIWI::List, proc::P_QIWI::Operators}}}};

}  // namespace
}  // namespace dorvik::procedures
