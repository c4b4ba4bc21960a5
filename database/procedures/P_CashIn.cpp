// Cash operations: here the kinds of operation a charge is booked by. A user whose profile
// does not allow every kind is offered only the profile's kinds and the one already chosen.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    if (p.R() != 5) p.unknownCode();
    std::string sql = "SELECT UniKey AS UNIKEY, CashInName FROM CashInT T WHERE 1=1";
    std::vector<Value> args;
    if (!p.in("@CurrentUserUniKey").isNull()) {
        db::Recordset prof = p.db.query(
            "SELECT P.UniKey, P.isAllAccess FROM Users U JOIN Profiles P ON P.UniKey = U.UserProfile WHERE U.UniKey = ?",
            {Value(p.in("@CurrentUserUniKey").asInt())});
        if (prof.empty() || !prof["isAllAccess"].asBool()) {
            sql += " AND (T.UniKey IN (SELECT CashInT FROM ProfileCashInT WHERE Profile = ?) OR T.UniKey = ?)";
            args.push_back(prof.empty() ? Value(0) : prof["UniKey"]);
            args.push_back(Value(p.in("@UniKey").asInt()));
        }
    }
    p.setResult(p.db.query(sql + " ORDER BY CashInName", args));
}

const db::RegisterProcedure reg{{"P_CashIn",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
