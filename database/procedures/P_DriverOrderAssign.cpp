// An order given to a driver by the distribution's automatic assignment.
#include "database/procedures/codes/P_DriverOrderAssign.h"
#include "database/procedures/order_takes.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Gives an order to a driver through GiveOrderToDriver and touches DriversPlace only when that
// returns more than zero, so a take that did not succeed leaves the driver's live state alone.
// After a success the driver is no longer free and the order becomes his ActiveZakaz.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverOrderAssign::Assign: {
            const Value driver(p.in("@Driver").asInt());
            const Value order(p.in("@Order").asInt());
            if (GiveOrderToDriver(p, order, driver, TakeKind::Trip) > 0) {
                // The update below changes nothing for a driver without a row, so one is made
                // first; an existing row is kept.
                p.db.exec("INSERT INTO DriversPlace (Driver) VALUES (?) ON CONFLICT (Driver) DO NOTHING",
                          {driver});
                p.db.exec(
                    "UPDATE DriversPlace SET isFree = 0, ActiveZakaz = ?, DateUpdate = ? WHERE Driver = ?",
                    {order, Value(p.now()), driver});
            }
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverOrderAssign",
                                 {{"@R", Type::Int}, {"@Driver", Type::Int}, {"@Order", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_DriverOrderAssign::Assign}}}};

}  // namespace
}  // namespace dorvik::procedures
