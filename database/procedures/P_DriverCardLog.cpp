// The history of changes of a driver's card: who changed it, when and what.
#include "database/procedures/codes/P_DriverCardLog.h"
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Lists one driver's log entries, newest first by default, and appends new ones; entries are never
// changed or deleted here.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverCardLog::List:
            // The LEFT JOIN keeps entries whose user is null or no longer in Users; their FIO
            // comes back null.
            SelectList(p,
                       "SELECT L.UniKey, L.UpdateDate, U.FIO, L.Comment FROM DriverCardLog L "
                       "LEFT JOIN Users U ON U.UniKey = L.UpdateUser WHERE L.Driver = ?",
                       "L.UpdateDate DESC", {Value(p.in("@Driver").asInt())});
            return;
        case proc::P_DriverCardLog::Add:
            // The time is taken from p.now(), not from the caller. A missing user or comment is
            // stored as null, which the list's join allows for.
            p.db.exec(
                "INSERT INTO DriverCardLog (Driver, UpdateUser, UpdateDate, Comment) VALUES (?, ?, ?, ?)",
                {Value(p.in("@Driver").asInt()),
                 p.in("@UpdateUser").isNull() ? Value() : Value(p.in("@UpdateUser").asInt()), Value(p.now()),
                 p.in("@Comment").isNull() ? Value() : Value(p.in("@Comment").asText())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriverCardLog",
     ListParams({{"@Driver", Type::Int}, {"@UpdateUser", Type::Int}, {"@Comment", Type::Text}}), Body,
     db::Codes{.reads = {proc::P_DriverCardLog::List}, .writes = {proc::P_DriverCardLog::Add}}}};

}  // namespace
}  // namespace dorvik::procedures
