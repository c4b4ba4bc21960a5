// Extra services of an order.
#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Dispatches on the operation code. An order holds one ZakazOtherServices row for each unit of a
// service, so Add inserts a row, Remove deletes one, and quantities are found by counting rows.
// isSetByDriver marks the rows drivers put on, and it limits what a driver may add or take off.
void Body(ProcContext& p) {
    switch (p.R()) {
        // Rows come from the drivers' links of the order's tariff, so a service not yet on the
        // order is listed with OSCOUNT 0, and an order without a tariff gives no rows. OSSUM is
        // the count times the fixed price plus a percentage of the order's price: 2 units at 50
        // plus 10 percent of an order of 300 give 2 * (50 + 30) = 160.
        case proc::P_OtherServicesDriver::OfOrder:  // the services drivers may add to the order, with what
                                                    // the order holds of each
            p.setResult(p.db.query(
                "SELECT L.OtherService, S.Price, S.PercentPrice, "
                "(SELECT COUNT(*) FROM ZakazOtherServices Z WHERE Z.OrderKey = B.UniKey "
                "AND Z.OtherServiceKey = L.OtherService) AS OSCOUNT, "
                "(SELECT COUNT(*) FROM ZakazOtherServices Z WHERE Z.OrderKey = B.UniKey "
                "AND Z.OtherServiceKey = L.OtherService) * (COALESCE(S.Price, 0) + "
                "COALESCE(S.PercentPrice, 0) * COALESCE(B.Price, 0) / 100) AS OSSUM, S.ServiceName "
                "FROM base B JOIN Rate_OtherService_Link_Driver L ON L.Rate = B.Rate "
                "JOIN OtherServices S ON S.UniKey = L.OtherService WHERE B.UniKey = ? ORDER BY L.Pos, "
                "L.UniKey",
                {Value(p.in("@OrderKey").asInt())}));
            return;
        case proc::P_OtherServicesDriver::Remove: {  // one unit of a service off the order; a driver takes
                                                     // off only what drivers put on
            const Value order(p.in("@OrderKey").asInt()), service(p.in("@Key").asInt());
            const bool byDriver = p.in("@isSetByDriver").asBool();
            // The newest matching row goes first. With row 11 set by an operator and row 14 by a
            // driver, a driver's first call removes 14 and his second finds nothing. Without the
            // driver flag the second call removes 11.
            db::Recordset r = p.db.query(
                std::string(
                    "SELECT UniKey FROM ZakazOtherServices WHERE OrderKey = ? AND OtherServiceKey = ?") +
                    (byDriver ? " AND isSetByDriver = 1" : "") + " ORDER BY UniKey DESC LIMIT 1",
                {order, service});
            // Having nothing to remove is not an error, and the caller gets no sign of it.
            if (!r.empty())
                p.db.exec("DELETE FROM ZakazOtherServices WHERE UniKey = ?", {Value(r["UniKey"].asInt())});
            return;
        }
        case proc::P_OtherServicesDriver::Add: {  // add a service to an order
            // A driver may add only the services the order's tariff offers drivers.
            if (p.in("@isSetByDriver").asBool() &&
                p.db.query("SELECT 1 FROM base B JOIN Rate_OtherService_Link_Driver L ON L.Rate = B.Rate "
                           "WHERE B.UniKey = ? AND L.OtherService = ?",
                           {Value(p.in("@OrderKey").asInt()), Value(p.in("@Key").asInt())})
                    .empty()) {
                // Key 0 tells the caller that the service was refused; no row was written.
                p.setOut("@UniKey", Value(0));
                return;
            }
            // There is no check for an earlier row of the same service: adding it twice makes two
            // units, which is what the counts in OfOrder rely on.
            db::Recordset r = p.db.query(
                "INSERT INTO ZakazOtherServices (OrderKey, OtherServiceKey, isSetByDriver, DateCreate) "
                "VALUES (?, ?, ?, ?) RETURNING UniKey",
                {Value(p.in("@OrderKey").asInt()), Value(p.in("@Key").asInt()),
                 Value(p.in("@isSetByDriver").asBool() ? 1 : 0), Value(p.now())});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case proc::P_OtherServicesDriver::OrderServices:  // the services of an order
            // Here each unit is a row with its own UniKey, not a count. The LEFT JOIN keeps a unit
            // whose service is no longer in OtherServices, with its name and prices NULL.
            p.setResult(p.db.query(
                "SELECT Z.UniKey, S.ServiceName, Z.OrderKey, Z.OtherServiceKey, S.Price, "
                "S.PercentPrice AS OtherServicePercentPrice, Z.isSetByDriver FROM ZakazOtherServices Z "
                "LEFT JOIN OtherServices S ON S.UniKey = Z.OtherServiceKey WHERE Z.OrderKey = ? ORDER BY "
                "Z.UniKey",
                {Value(p.in("@OrderKey").asInt())}));
            return;
        case proc::P_OtherServicesDriver::Delete:
            p.db.exec("DELETE FROM ZakazOtherServices WHERE UniKey = ?", {Value(p.in("@KEY").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_OtherServicesDriver",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@OrderKey", Type::Int},
      {"@Key", Type::Int},
      {"@isSetByDriver", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_OtherServicesDriver::OfOrder, proc::P_OtherServicesDriver::OrderServices},
               .writes = {proc::P_OtherServicesDriver::Remove, proc::P_OtherServicesDriver::Add,
                          proc::P_OtherServicesDriver::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
