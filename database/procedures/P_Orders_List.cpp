// A driver's last finished orders, newest first, for his application's history list.
#include <algorithm>

#include "database/procedures/codes/P_Orders_List.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// One request never reads more than this many orders.
constexpr long long kMaxOrders = 100;

// Serves one read: the finished orders of the driver in @Driver, cut to a bounded number of rows.
// The order states come from the ZakazPlace codes, written into the SQL by InSql, while the driver
// and the limit are bound as arguments.
void Body(ProcContext& p) {
    switch (p.R()) {
        // An order without DateBegin takes its place in the list by DateIn. UniKey breaks ties, so
        // the limit cuts equal dates the same way each time. The LEFT JOINs keep orders whose
        // tariff, taxi service or closing type is not found.
        case proc::P_Orders_List::OfDriver: {
            // A request for 500 is cut to 100, and -5 becomes 0, which gives an empty list where a
            // negative LIMIT could fail or lift the bound.
            const long long count = std::clamp<long long>(p.in("@COUNT").asInt(), 0, kMaxOrders);
            // Over: closed, refused by the client, or no client came.
            p.setResult(p.db.query(
                "SELECT B.UniKey, B.DateBegin, B.Debt, B.Price, R.RateName, L.LPSrcName AS TaxiName, "
                "B.FullTrace AS Trace, B.isPredv, B.isClearing, COALESCE(E.isError, 0) AS IsError "
                "FROM base B LEFT JOIN Rates R ON R.UniKey = B.Rate LEFT JOIN LPSrc L ON L.UniKey = B.LPSrc "
                "LEFT JOIN ZakazExit E ON E.UniKey = B.OrderExitType "
                "WHERE B.Driver = ? AND B.ZAKAZPLACE IN (" +
                    InSql(proc::ZakazPlace::ClientRefused) + ", " + InSql(proc::ZakazPlace::NoClient) + ", " +
                    InSql(proc::ZakazPlace::Closed) +
                    ") "
                    "ORDER BY COALESCE(B.DateBegin, B.DateIn) DESC, B.UniKey DESC LIMIT ?",
                {Value(p.in("@Driver").asInt()), Value(count)}));
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Orders_List",
                                 {{"@R", Type::Int}, {"@COUNT", Type::Int}, {"@Driver", Type::Int}},
                                 Body,
                                 db::Codes{.reads = {proc::P_Orders_List::OfDriver}}}};

}  // namespace
}  // namespace dorvik::procedures
