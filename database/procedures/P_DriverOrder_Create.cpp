// Orders drivers create themselves where they stand ("from the kerb"): the order type of
// the driver's transport fixes the tariff, state and source of such an order.
#include "database/procedures/codes/P_DriverOrder_Create.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/keys.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

constexpr int kKerbsideModule = 4;  // the order module type "С бордюра"

// Only a driver of an order type that lets drivers create orders gets one; the order is
// his at once.
void CreateAtDriver(ProcContext& p) {
    const Value driver(p.in("@Driver").asInt());
    db::Recordset t = p.db.query(
        "SELECT D.TaxiNum, D.CarType, T.OrderCreateRate, T.OrderCreatePlace, T.OrderCreateSrc FROM DRIVERS D "
        "JOIN ZAKAZ_TYPE T ON T.UniKey = D.CarType WHERE D.UniKey = ? AND T.isOrderCreate = 1",
        {driver});
    if (t.empty())
        return;
    const Value now(p.now());
    const Value state = t["OrderCreatePlace"].isNull() ? Value(proc::ZakazPlace::WithClient)
                                                       : Value(t["OrderCreatePlace"].asInt());
    const Value zone = KeyOrNull(p.in("@Zone"));
    // Of the kind "from the kerb": the consoles' source filter and the card's kind name it.
    db::Recordset id = p.db.query(
        "INSERT INTO base (ModuleType, ZAKAZ_TYPE, ZAKAZPLACE, Driver, TAXINUM, Rate, OrderSrc, ZoneFrom, "
        "LatFrom, LonFrom, DateIn, DateBegin, LASTUPDATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING UniKey",
        {Value(kKerbsideModule), Value(t["CarType"].asInt()), state, driver, Value(t["TaxiNum"].asInt()),
         KeyOrNull(t["OrderCreateRate"]), KeyOrNull(t["OrderCreateSrc"]), zone,
         Value(p.in("@LatFrom").asDouble()), Value(p.in("@LonFrom").asDouble()), now, now, now});
    const Value order(id["UniKey"].asInt());
    p.setOut("@UniKey", order);
    p.db.exec(
        "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, Driver) VALUES (?, ?, ?, ?, ?)",
        {order, state, Value("Заказ создан водителем"), now, driver});
    p.db.exec("INSERT INTO DriversPlace (Driver) VALUES (?) ON CONFLICT (Driver) DO NOTHING", {driver});
    p.db.exec("UPDATE DriversPlace SET isFree = 0, DateUpdate = ? WHERE Driver = ?", {now, driver});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverOrder_Create::AtDriver:
            CreateAtDriver(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverOrder_Create",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@Driver", Type::Int},
                                  {"@LatFrom", Type::Float},
                                  {"@LonFrom", Type::Float},
                                  {"@Zone", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_DriverOrder_Create::AtDriver}}}};

}  // namespace
}  // namespace dorvik::procedures
