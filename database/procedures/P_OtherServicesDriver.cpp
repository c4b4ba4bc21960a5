// Extra services of an order.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 3: {  // add a service to an order
            db::Recordset r = p.db.query(
                "INSERT INTO ZakazOtherServices (OrderKey, OtherServiceKey, isSetByDriver, DateCreate) "
                "VALUES (?, ?, ?, ?) RETURNING UniKey",
                {Value(p.in("@OrderKey").asInt()), Value(p.in("@Key").asInt()),
                 Value(p.in("@isSetByDriver").asBool() ? 1 : 0), Value(p.now())});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case 4:  // the services of an order
            p.setResult(p.db.query(
                "SELECT Z.UniKey, S.ServiceName, Z.OrderKey, Z.OtherServiceKey, S.Price, "
                "S.PercentPrice AS OtherServicePercentPrice, Z.isSetByDriver FROM ZakazOtherServices Z "
                "LEFT JOIN OtherServices S ON S.UniKey = Z.OtherServiceKey WHERE Z.OrderKey = ? ORDER BY Z.UniKey",
                {Value(p.in("@OrderKey").asInt())}));
            return;
        case 5: p.db.exec("DELETE FROM ZakazOtherServices WHERE UniKey = ?", {Value(p.in("@KEY").asInt())}); return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_OtherServicesDriver",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@OrderKey", Type::Int},
                                  {"@Key", Type::Int},
                                  {"@isSetByDriver", Type::Int}},
                                 Body, db::ReadOnlyCodes{4}}};

}  // namespace
}  // namespace dorvik::procedures
