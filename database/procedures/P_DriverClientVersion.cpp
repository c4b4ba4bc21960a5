// Application versions of the drivers' application and whether each may log in.
#include "database/procedures/codes/P_DriverClientVersion.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

// Lists the versions in key order and switches the isEnabled flag of one; versions are neither
// added nor removed here.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverClientVersion::List:
            p.setResult(
                p.db.query("SELECT UniKey, Version, isEnabled FROM DriverClientVersion ORDER BY UniKey"));
            return;
        case proc::P_DriverClientVersion::SetEnabled:  // a version allowed or refused
            // The flag is written as 1 or 0. A key that matches no row changes nothing and raises
            // no error, so the caller can't tell it from a successful change.
            p.db.exec("UPDATE DriverClientVersion SET isEnabled = ? WHERE UniKey = ?",
                      {db::Value(p.in("@isEnabled").asBool() ? 1 : 0), p.in("@UniKey")});
            return;
        default:
            p.unknownCode();
    }
}

// SetEnabled is listed under writes because it updates the table; List only reads.
const db::RegisterProcedure reg{{"P_DriverClientVersion",
                                 {{"@R", Type::Int}, {"@isEnabled", Type::Bool}, {"@UniKey", Type::Int}},
                                 Body,
                                 db::Codes{.reads = {proc::P_DriverClientVersion::List},
                                           .writes = {proc::P_DriverClientVersion::SetEnabled}}}};

}  // namespace
}  // namespace dorvik::procedures
