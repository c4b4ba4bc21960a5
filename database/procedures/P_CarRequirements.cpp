// Car requirements: what each car has, and what each order asks for.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 14:  // the values of every car
            p.setResult(p.db.query(
                "SELECT L.Requirement AS UniKey, R.isRange AS isRangeValue, L.Car AS CarKey, L.ValueFrom, L.ValueTo "
                "FROM CarRequirementLink L JOIN CarRequirements R ON R.UniKey = L.Requirement ORDER BY L.UniKey"));
            return;
        case 15:  // the requirements of the orders not closed
            p.setResult(p.db.query(
                "SELECT L.Requirement AS CarRequirementKey, L.Zakaz AS OrderKey, L.Value FROM OrderRequirementLink L "
                "JOIN base B ON B.UniKey = L.Zakaz WHERE B.ZAKAZPLACE <> 100 ORDER BY L.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_CarRequirements", {{"@R", Type::Int}}, Body}};

}  // namespace
}  // namespace dorvik::procedures
