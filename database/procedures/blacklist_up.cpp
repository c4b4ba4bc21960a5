// The client phone directory: here the phone types (mobile, local, internal).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 15:
            p.setResult(p.db.query("SELECT UniKey, PhoneTypeName FROM PhoneTypes ORDER BY UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"blacklist_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{15}}};

}  // namespace
}  // namespace dorvik::procedures
