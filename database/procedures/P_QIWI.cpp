// Payments that outside agents (payment terminals) took for drivers, and the agents'
// protocols.
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            SelectList(p,
                       "SELECT * FROM (SELECT Q.UniKey AS UNIKEY, Q.DateIN, Q.txn_date, Q.SUMMA AS sum, "
                       "Q.account, Q.txn_id, Q.COMMENT, "
                       "Q.Driver, D.FA || ' ' || D.IM || ' ' || D.OT AS FIO, A.ChannelName FROM QIWI Q "
                       "LEFT JOIN DRIVERS D ON D.UniKey = Q.Driver LEFT JOIN QIWIProperties A ON A.UniKey = "
                       "Q.Agent) qqq WHERE 1=1",
                       "DateIN DESC");
            return;
        case 4:
            p.setResult(p.db.query("SELECT UniKey AS UNIKEY, TypeName FROM QIWI_Operator ORDER BY UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_QIWI", ListParams(), Body, db::Codes{.reads = {1, 4}}}};

}  // namespace
}  // namespace dorvik::procedures
