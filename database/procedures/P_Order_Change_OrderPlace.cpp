// Changes of an order outside the order card: the end of its distribution and the
// payment mode a driver switches to.
#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Order_Change_OrderPlace::
            DistributionEnded:  // the distribution ended: the order goes to the state its last circle names,
                                // unless a driver or an operator got to it first, or an operator has it open
            if (p.db.exec("UPDATE base SET ZAKAZPLACE = ? WHERE UniKey = ? AND ZAKAZPLACE = " +
                              InSql(proc::ZakazPlace::Distribution) +
                              " AND Driver IS "
                              "NULL AND NOT " +
                              HeldLockSql(p, "base"),
                          {Value(p.in("@OrderPlace").asInt()), Value(p.in("@Orderkey").asInt())}) > 0)
                SettleContractOrder(p, p.in("@Orderkey").asInt());
            return;
        case proc::P_Order_Change_OrderPlace::HourlyPay:  // the driver switched his order to hourly payment
            p.db.exec("UPDATE base SET hourpay = 1, DateBeginHourPay = ? WHERE UniKey = ?",
                      {Value(p.now()), Value(p.in("@Orderkey").asInt())});
            return;
        case proc::P_Order_Change_OrderPlace::KilometrePay:  // ... or to payment by kilometres
            p.db.exec("UPDATE base SET isKmEnabled = 1, DateBeginHourPay = ? WHERE UniKey = ?",
                      {Value(p.now()), Value(p.in("@Orderkey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Order_Change_OrderPlace",
                                 {{"@R", Type::Int}, {"@OrderPlace", Type::Int}, {"@Orderkey", Type::Int}},
                                 Body,
                                 db::Codes{.writes = {proc::P_Order_Change_OrderPlace::DistributionEnded,
                                                      proc::P_Order_Change_OrderPlace::HourlyPay,
                                                      proc::P_Order_Change_OrderPlace::KilometrePay}}}};

}  // namespace
}  // namespace dorvik::procedures
