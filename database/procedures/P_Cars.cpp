// Cars of the service with their transport type and current driver.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT CC.UniKey, CC.isJunk AS IsJunk, CC.TaxiNum, CC.GOV_NUMBER, ZT.ZAKAZ_TYPE, "
                "CASE WHEN D.UniKey IS NULL THEN NULL ELSE D.FA || ' ' || D.IM || ' ' || D.OT END AS FIO, "
                "CC.DatePurchase "
                "FROM Cars CC LEFT JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = CC.CarType "
                "LEFT JOIN DRIVERS D ON D.UniKey = CC.Driver WHERE 1=1" +
                p.selectOrder("CC.GOV_NUMBER")));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Cars",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
