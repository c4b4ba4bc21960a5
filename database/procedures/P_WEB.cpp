// Passengers' web order requests: the web states and the soft lock of a request being processed.
#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5:
            p.setResult(p.db.query("SELECT UniKey, WebStateName AS WEBStateName FROM WebState ORDER BY UniKey", {}));
            return;
        case 20: SoftLockCode(p, "WEB", "@isLocked"); return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_WEB",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@isLocked", Type::Int},
                                  {"@ret", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
