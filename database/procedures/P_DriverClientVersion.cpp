// Application versions of the drivers' application and whether each may log in.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query("SELECT UniKey, Version, isEnabled FROM DriverClientVersion ORDER BY UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverClientVersion", {{"@R", Type::Int}}, Body,
                                 db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
