// Legal persons (counterparties): here their list.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT LP.UniKey, LP.OrgName, LP.OrgNameFull, LP.INN, LP.KPP, LP.Address, LP.AddressReal, LP.IsOwnOrg, LP.email "
                "FROM LegalPerson LP WHERE 1=1" +
                p.selectOrder("LP.OrgName")));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_LegalPerson",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
