// Window-object settings: the blocks and actions of a form as a profile sees them.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT F.UniKey, F.FormName, F.InnerName, F.isAction, F.DefDisplayName, F.DefHotKey, F.DefPos, "
                "FP.Visible, FP.Enabled, FP.HotKey, FP.Pos FROM FormActions F "
                "LEFT JOIN FormActionProfile FP ON FP.FormAction = F.UniKey AND FP.Profile = ? "
                "WHERE F.FormName = ? ORDER BY COALESCE(FP.Pos, F.DefPos), F.UniKey",
                {Value(p.in("@Profile").asInt()), Value(p.in("@FormName").asText())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_FormAction",
                                 {{"@R", Type::Int},
                                  {"@Profile", Type::Int},
                                  {"@FormName", Type::Text},
                                  {"@UniKey", Type::Int, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
