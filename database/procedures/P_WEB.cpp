// Passengers' web order requests: the soft lock of a request being processed.
#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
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
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
