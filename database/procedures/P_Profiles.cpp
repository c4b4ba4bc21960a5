// Profiles, the structure elements of the rights model and a profile's rights rows.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 0:  // opened without an operation code: the profiles list
        case 1:
            p.setResult(p.db.query(
                "SELECT UniKey, ProfileName, ProfileType, isDefault FROM Profiles ORDER BY UniKey"));
            return;
        case 2:
            p.setResult(p.db.query(
                "SELECT UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID FROM PStructure "
                "ORDER BY Pos, UniKey"));
            return;
        case 4:
            p.setResult(p.db.query(
                "SELECT UniKey, Profile, SNameIn, DNameIn, PValue FROM ProfileRights WHERE Profile = ? ORDER BY UniKey",
                {Value(p.in("@ProfileUniKey").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Profiles",
                                 {{"@R", Type::Int},
                                  {"@ProfileUniKey", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{0, 1, 2, 4}}};

}  // namespace
}  // namespace dorvik::procedures
