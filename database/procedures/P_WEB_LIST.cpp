// The passengers' web orders still open, as the web server's orders cache reloads them.
#include <string>

#include "database/procedures/web_orders_sql.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

// A request is open until it is closed, cancelled or refused, or the order made of it is
// closed; a request whose order is gone counts as closed too.
void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(std::string(kWebOrderSelect) +
                                   "WHERE W.isClosed = 0 AND W.isReject = 0 AND (W.Zakaz IS NULL OR B.ZAKAZPLACE <> 100) "
                                   "ORDER BY W.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_WEB_LIST", {{"@R", Type::Int}}, Body, db::Codes{.reads = {1}}}};

}  // namespace
}  // namespace dorvik::procedures
