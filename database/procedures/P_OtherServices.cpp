// Extra services of an order (child seat, pets...): here the list and the units of measure.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT sss.UniKey, sss.ServiceName, sss.Price, sss.Measure, M.MeasureName, sss.PercentPrice "
                "FROM OtherServices sss LEFT JOIN Measure M ON M.UniKey = sss.Measure WHERE 1=1" +
                p.selectOrder("sss.ServiceName")));
            return;
        case 5:
            p.setResult(p.db.query("SELECT UniKey, MeasureName FROM Measure ORDER BY MeasureName"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_OtherServices",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 5}}};

}  // namespace
}  // namespace dorvik::procedures
