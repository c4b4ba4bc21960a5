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
        case 10:  // every requirement, with the order's value where the order has it
            p.setResult(p.db.query(
                "SELECT R.UniKey, R.RequirementName AS RequireName, COALESCE(L.Value, 0) AS Value, R.isRange AS isRangeValue, "
                "COALESCE(L.Zakaz, 0) AS OrderKey FROM CarRequirements R "
                "LEFT JOIN OrderRequirementLink L ON L.Requirement = R.UniKey AND L.Zakaz = ? ORDER BY R.RequirementName, R.UniKey",
                {db::Value(p.in("@OrderKey").asInt())}));
            return;
        case 11:
            p.db.exec("DELETE FROM OrderRequirementLink WHERE Zakaz = ? AND Requirement = ?",
                      {db::Value(p.in("@OrderKey").asInt()), db::Value(p.in("@UniKey").asInt())});
            return;
        case 12: {  // once per order and requirement
            const db::Value order(p.in("@OrderKey").asInt()), req(p.in("@UniKey").asInt());
            if (p.db.query("SELECT UniKey FROM OrderRequirementLink WHERE Zakaz = ? AND Requirement = ?", {order, req}).empty())
                p.db.exec("INSERT INTO OrderRequirementLink (Zakaz, Requirement, Value, UserKey, DateCreate) VALUES (?, ?, ?, ?, ?)",
                          {order, req, db::Value(p.in("@ValueFrom").asDouble()),
                           db::Value(p.in("@CurrentUserUniKey").asInt()), db::Value(p.now())});
            return;
        }
        case 13:
            p.db.exec("UPDATE OrderRequirementLink SET Value = ?, UserKey = ? WHERE Zakaz = ? AND Requirement = ?",
                      {db::Value(p.in("@ValueFrom").asDouble()), db::Value(p.in("@CurrentUserUniKey").asInt()),
                       db::Value(p.in("@OrderKey").asInt()), db::Value(p.in("@UniKey").asInt())});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_CarRequirements",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@OrderKey", Type::Int},
                                  {"@ValueFrom", Type::Float}},
                                 Body, db::ReadOnlyCodes{10, 14, 15}}};

}  // namespace
}  // namespace dorvik::procedures
