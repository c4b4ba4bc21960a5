// Taxi services and their links to tariffs.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            p.setResult(p.db.query("SELECT L.UniKey, L.LPSrcName, L.LPSrcName AS TaxiName, L.isEnabled FROM LPSrc L WHERE 1=1" +
                                   p.selectOrder("L.LPSrcName")));
            return;
        }
        case 4:
            p.setResult(p.db.query(
                "SELECT K.UniKey, K.LPSrc, K.Rate, R.RateName FROM LPSrcRateLink K LEFT JOIN Rates R ON R.UniKey = K.Rate "
                "ORDER BY K.LPSrc, K.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_LPSrc",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
