// The guesses at a secret that several services check: what a right password changes, queued
// by the service that heard it so that no login waits for it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "database/procedures/codes/P_PasswordFailures.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The login's failures from the address are forgotten; the address becomes one of the
// owner's (renewed at most once a day), and only his @Keep latest addresses are kept.
void LoggedIn(ProcContext& p) {
    const Value guard = p.in("@GuardName"), key = p.in("@KeyText"), account = p.in("@Account");
    const std::int64_t at = p.in("@At").asInt();
    p.db.exec("DELETE FROM PASSWORD_FAILURES WHERE GuardName = ? AND Kind = 0 AND KeyText = ?", {guard, key});
    if (account.asText().empty())
        return;
    const std::int64_t renewed = p.db.exec(
        "INSERT INTO PASSWORD_FAILURES (GuardName, Kind, KeyText, Account, Failures, LastFailure, "
        "LockedUntil, "
        "ForgetAt) VALUES (?, 4, ?, ?, 0, ?, 0, ?) ON CONFLICT (GuardName, Kind, KeyText) DO UPDATE SET "
        "LastFailure = excluded.LastFailure, ForgetAt = excluded.ForgetAt WHERE "
        "PASSWORD_FAILURES.LastFailure < "
        "excluded.LastFailure - 86400",
        {guard, key, account, Value(static_cast<long long>(at)), Value(p.in("@ForgetAt").asInt())});
    if (renewed == 0)
        return;
    std::vector<std::int64_t> older;
    const std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(p.in("@Keep").asInt(), 1));
    db::Recordset own = p.db.query(
        "SELECT UniKey FROM PASSWORD_FAILURES WHERE GuardName = ? AND Kind = 4 AND Account = ? ORDER BY "
        "LastFailure DESC, UniKey DESC",
        {guard, account});
    for (std::size_t n = 0; !own.eof(); own.next(), ++n)
        if (n >= keep)
            older.push_back(own["UniKey"].asInt());
    for (std::int64_t row : older)
        p.db.exec("DELETE FROM PASSWORD_FAILURES WHERE UniKey = ?", {Value(static_cast<long long>(row))});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_PasswordFailures::LoggedIn:
            LoggedIn(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_PasswordFailures",
                                 {{"@R", Type::Int},
                                  {"@GuardName", Type::Text},
                                  {"@KeyText", Type::Text},
                                  {"@Account", Type::Text},
                                  {"@At", Type::Int},
                                  {"@ForgetAt", Type::Int},
                                  {"@Keep", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_PasswordFailures::LoggedIn}}}};

}  // namespace
}  // namespace dorvik::procedures
