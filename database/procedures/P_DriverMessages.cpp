// Messages to drivers written in the office: those still waiting for their driver, and
// the mark that one was delivered.
#include "database/procedures/codes/P_DriverMessages.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverMessages::Unsent:
            p.setResult(
                p.db.query("SELECT UniKey, Driver, Message, DateCreate FROM DriverMessages WHERE isSend = 0 "
                           "AND InOut = 1 ORDER BY UniKey"));
            return;
        case proc::P_DriverMessages::Sent:
            p.db.exec("UPDATE DriverMessages SET isSend = 1, DateSend = ? WHERE UniKey = ?",
                      {Value(p.now()), Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriverMessages",
     {{"@R", Type::Int}, {"@UniKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_DriverMessages::Unsent}, .writes = {proc::P_DriverMessages::Sent}}}};

}  // namespace
}  // namespace dorvik::procedures
