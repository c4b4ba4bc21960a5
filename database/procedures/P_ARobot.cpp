// Call requests for the outside voice robot: it reads the rows waiting and calls.
#include "database/procedures/keys.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;


void Request(ProcContext& p, int kind, const Value& driver, const Value& order, const Value& phone) {
    p.db.exec("INSERT INTO ARobot (CallType, Driver, Zakaz, PhoneKey, DateCreate) VALUES (?, ?, ?, ?, ?)",
              {Value(kind), driver, order, phone, Value(p.now())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 9: {  // call the client of an order: the robot takes the phone from the order
            const Value order(p.in("@Zakaz").asInt());
            db::Recordset o = p.db.query("SELECT Driver, PhoneKey FROM base WHERE UniKey = ?", {order});
            if (o.empty()) return;
            Request(p, 9, KeyOrNull(o["Driver"]), order, KeyOrNull(o["PhoneKey"]));
            return;
        }
        case 10:  // a driver asks an operator to call him
            Request(p, 10, KeyOrNull(p.in("@Driver")), KeyOrNull(p.in("@Zakaz")), Value());
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_ARobot",
                                 {{"@R", Type::Int},
                                  {"@Driver", Type::Int},
                                  {"@Zakaz", Type::Int},
                                  {"@PhoneKey", Type::Int}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
