// The history of an order: one row per write.
#include "database/procedures/codes/history_up.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::history_up::OrderHistory:
            // The left join keeps history rows whose UserKey matches no user, with FIO NULL.
            // ActionKey goes out twice, the second time as zakazplace, so callers can read it
            // under either name. UniKey settles the order of rows with an equal ACTIONDATE.
            p.setResult(p.db.query(
                "SELECT H.UniKey, H.ActionKey, H.isSetDriverManual, U.FIO, H.ACTIONNAME, H.ACTIONDATE, "
                "H.ActionKey AS zakazplace, H.Driver FROM HISTORY H LEFT JOIN Users U ON U.UniKey = "
                "H.UserKey "
                "WHERE H.BaseKey = ? ORDER BY H.ACTIONDATE, H.UniKey",
                {Value(p.in("@BaseKey").asInt())}));
            return;
        default:
            p.unknownCode();
    }
}

// Constructing this namespace-scope object registers the procedure, so nothing here calls Body
// directly. A parameter Body reads has to be declared in this list, and a new operation needs its
// case in Body as well as its entry in the codes.
const db::RegisterProcedure reg{{"history_up",
                                 {{"@R", Type::Int}, {"@BaseKey", Type::Int}},
                                 Body,
                                 db::Codes{.reads = {proc::history_up::OrderHistory}}}};

}  // namespace
}  // namespace dorvik::procedures
