// Call requests for the outside voice robot: it reads the rows waiting and calls.
#include "database/procedures/codes/P_ARobot.h"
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
        case proc::P_ARobot::CallClient: {  // call the client of an order: the robot takes the phone from the
                                            // order
            const Value order(p.in("@Zakaz").asInt());
            db::Recordset o = p.db.query("SELECT Driver, PhoneKey FROM base WHERE UniKey = ?", {order});
            if (o.empty())
                return;
            Request(p, 9, KeyOrNull(o["Driver"]), order, KeyOrNull(o["PhoneKey"]));
            return;
        }
        case proc::P_ARobot::DriverAsks:  // a driver asks an operator to call him
            Request(p, 10, KeyOrNull(p.in("@Driver")), KeyOrNull(p.in("@Zakaz")), Value());
            return;
        case proc::P_ARobot::PassengerAsks:  // a passenger asks an operator to call him, about one of his web
                                             // orders or none
        case proc::P_ARobot::CallDriver: {   // a passenger asks the robot to call the driver of his web order
            const Value phone = KeyOrNull(p.in("@PhoneKey"));
            Value order, driver;
            if (!KeyOrNull(p.in("@Zakaz")).isNull()) {
                // The key is the web order's; only the client's own order names an order and a driver.
                db::Recordset w = p.db.query(
                    "SELECT W.Zakaz, B.Driver FROM WEBOrders W LEFT JOIN base B ON B.UniKey = W.Zakaz "
                    "WHERE W.UniKey = ? AND W.PhoneKey = ?",
                    {Value(p.in("@Zakaz").asInt()), phone});
                if (!w.empty()) {
                    order = KeyOrNull(w["Zakaz"]);
                    driver = KeyOrNull(w["Driver"]);
                } else if (p.R() == proc::P_ARobot::CallDriver) {
                    return;
                }
            }
            if (p.R() == proc::P_ARobot::CallDriver && driver.isNull())
                return;  // no driver to call
            Request(p, p.R(), driver, order, phone);
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_ARobot",
     {{"@R", Type::Int}, {"@Driver", Type::Int}, {"@Zakaz", Type::Int}, {"@PhoneKey", Type::Int}},
     Body,
     db::Codes{.writes = {proc::P_ARobot::CallClient, proc::P_ARobot::DriverAsks,
                          proc::P_ARobot::PassengerAsks, proc::P_ARobot::CallDriver}}}};

}  // namespace
}  // namespace dorvik::procedures
