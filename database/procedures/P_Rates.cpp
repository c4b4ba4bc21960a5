// Tariffs.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            // A taxi service limits the list to its own tariffs.
            const db::Value& service = p.in("@LPSrc");
            if (!service.isNull() && service.asInt() > 0) {
                p.setResult(p.db.query("SELECT rrr.* FROM Rates rrr WHERE rrr.UniKey IN "
                                       "(SELECT Rate FROM LPSrcRateLink WHERE LPSrc = ?)" +
                                           p.selectOrder("rrr.RateName"),
                                       {db::Value(service.asInt())}));
                return;
            }
            p.setResult(p.db.query("SELECT rrr.* FROM Rates rrr WHERE 1=1" + p.selectOrder("rrr.RateName")));
            return;
        }
        case 6:  // the services a tariff includes in a new order
            p.setResult(p.db.query(
                "SELECT S.UniKey, S.ServiceName, S.Price, S.PercentPrice FROM Rate_OtherService_Link L "
                "JOIN OtherServices S ON S.UniKey = L.OtherService WHERE L.Rate = ? ORDER BY L.UniKey",
                {db::Value(p.in("@UniKey").asInt())}));
            return;
        case 16:  // the exit types drivers may choose, per tariff
            p.setResult(p.db.query(
                "SELECT L.ZakazExitType, E.ZakazExitName, L.Rate FROM Rate_ZakazExitType_Link L "
                "JOIN ZakazExit E ON E.UniKey = L.ZakazExitType ORDER BY L.Rate, E.Pos, L.ZakazExitType"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Rates",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@LPSrc", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 6}}};

}  // namespace
}  // namespace dorvik::procedures
