// The data of the printed period reports and statements; every code only reads.
#include "database/procedures/codes/reports.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

constexpr const char* kFio = "TRIM(D.FA || ' ' || D.IM || ' ' || D.OT)";

// What an order is worth to the reports: its price before the discount. The card keeps that
// apart (PriceFull) only when it gives a discount; otherwise the price itself is the full one.
const std::string kFullPrice = "COALESCE(NULLIF(B.PriceFull, 0), B.Price, 0)";
const std::string kSummed = "COALESCE(SUM(" + kFullPrice + "), 0) AS Summa";

// Orders of the period: entered from @Date1 up to @Date2.
std::vector<Value> Period(ProcContext& p) {
    return {p.in("@Date1"), p.in("@Date2")};
}

// With @smena chosen, only the orders the shift's employees took (the employee of the
// order's first history line); the condition is appended only then, so a NULL is never
// compared to a typed column.
std::string ShiftOrders(ProcContext& p, std::vector<Value>& args) {
    if (p.in("@smena").isNull())
        return {};
    args.push_back(Value(p.in("@smena").asInt()));
    return " AND EXISTS (SELECT 1 FROM HISTORY HS JOIN Users US ON US.UniKey = HS.UserKey "
           "WHERE HS.BaseKey = B.UniKey AND US.Smena = ? AND HS.UniKey = (SELECT MIN(HS2.UniKey) "
           "FROM HISTORY HS2 WHERE HS2.BaseKey = B.UniKey))";
}

void Body(ProcContext& p) {
    const std::string fio = kFio;
    switch (p.R()) {
        case proc::reports::ByCallSign:  // per call sign: orders and their sum
            p.setResult(p.db.query("SELECT D.TaxiNum, " + fio + " AS FIO, COUNT(B.UniKey) AS ZakazCount, " +
                                       kSummed +
                                       " FROM base B JOIN DRIVERS D ON D.UniKey = B.Driver "
                                       "WHERE B.DateIn >= ? AND B.DateIn <= ? "
                                       "GROUP BY D.UniKey, D.TaxiNum, D.FA, D.IM, D.OT ORDER BY D.TaxiNum",
                                   Period(p)));
            return;
        case proc::reports::ByOperator: {  // per operator: who entered the order (its first history line)
            std::vector<Value> args = Period(p);
            const std::string shift = ShiftOrders(p, args);
            p.setResult(p.db.query(
                "SELECT U.FIO, COUNT(B.UniKey) AS ZakazCount, " + kSummed +
                    ", SUM(CASE WHEN B.ZAKAZPLACE = " + InSql(proc::ZakazPlace::Closed) +
                    " THEN 1 ELSE 0 END) AS DoneCount FROM base B "
                    "JOIN HISTORY H ON H.BaseKey = B.UniKey "
                    "AND H.UniKey = (SELECT MIN(H2.UniKey) FROM HISTORY H2 WHERE H2.BaseKey = B.UniKey) "
                    "JOIN Users U ON U.UniKey = H.UserKey WHERE B.DateIn >= ? AND B.DateIn <= ?" +
                    shift + " GROUP BY U.UniKey, U.FIO ORDER BY U.FIO",
                args));
            return;
        }
        case proc::reports::DriverOrders: {  // one driver's orders; no driver chosen gives none
            std::vector<Value> args = Period(p);
            args.push_back(p.in("@Unikey"));
            p.setResult(p.db.query(
                "SELECT B.UniKey AS ZakazNum, B.DateIn, B.Phone, TRIM(B.StreetFrom || ' ' || B.HouseFrom) AS "
                "AddrFrom, "
                "TRIM(B.StreetTo || ' ' || B.HouseTo) AS AddrTo, " +
                    kFullPrice +
                    " AS Summa, ZP.PLACE_NAME "
                    "FROM base B LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = B.ZAKAZPLACE "
                    "WHERE B.DateIn >= ? AND B.DateIn <= ? AND B.Driver = ? ORDER BY B.DateIn, B.UniKey",
                args));
            return;
        }
        case proc::reports::DoneRefused: {  // per call sign: done, refused and the sum
            // OTKAZCLIENTA holds how the order was closed (a ZakazExit key, "Выполнен" among
            // them), not a mark: an order closed by a kind that is an error (the client's
            // refusal, a false call) is refused, one done and closed otherwise is done.
            std::vector<Value> args = Period(p);
            const std::string shift = ShiftOrders(p, args);
            p.setResult(
                p.db.query("SELECT D.TaxiNum, " + fio +
                               " AS FIO, COUNT(B.UniKey) AS ZakazCount, "
                               "SUM(CASE WHEN B.ZAKAZPLACE = " +
                               InSql(proc::ZakazPlace::Closed) +
                               " AND COALESCE(E.isError, 0) = 0 THEN 1 ELSE "
                               "0 END) AS DoneCount, "
                               "SUM(CASE WHEN E.isError = 1 THEN 1 ELSE 0 END) AS RefusedCount, " +
                               kSummed +
                               " FROM base B JOIN DRIVERS D ON "
                               "D.UniKey = B.Driver LEFT JOIN ZakazExit E ON E.UniKey = B.OTKAZCLIENTA "
                               "WHERE B.DateIn >= ? AND B.DateIn <= ?" +
                               shift +
                               " GROUP BY D.UniKey, D.TaxiNum, D.FA, D.IM, D.OT "
                               "ORDER BY D.TaxiNum",
                           args));
            return;
        }
        case proc::reports::DepositsAt: {  // working drivers' deposits as they stood at @Date1
            p.setResult(p.db.query(
                "SELECT D.TaxiNum, " + fio +
                    " AS FIO, COALESCE((SELECT SUM(CASE WHEN T.DbKr = 2 THEN -Z.SUMMA "
                    "ELSE Z.SUMMA END) FROM Zalog Z LEFT JOIN ZalogType T ON T.UniKey = Z.TYPEOF WHERE "
                    "Z.DRIVER = D.UniKey "
                    "AND Z.DATEOF <= ?), 0) AS Balance FROM DRIVERS D WHERE D.v_state = 0 ORDER BY D.TaxiNum",
                {p.in("@Date1")}));
            return;
        }
        case proc::reports::LeftWithDebt:  // drivers who left with a debt
            p.setResult(p.db.query("SELECT D.TaxiNum, " + fio +
                                   " AS FIO, D.ZALOGSUMMA AS Balance FROM DRIVERS D "
                                   "WHERE D.v_state <> 0 AND D.ZALOGSUMMA < 0 ORDER BY D.TaxiNum"));
            return;
        case proc::reports::Deposits:  // working drivers' deposits now
            p.setResult(p.db.query("SELECT D.TaxiNum, " + fio +
                                   " AS FIO, D.ZALOGSUMMA AS Balance FROM DRIVERS D WHERE D.v_state = 0 "
                                   "ORDER BY D.TaxiNum"));
            return;
        case proc::reports::LegalPersons:  // legal persons: their orders and sums
            p.setResult(p.db.query("SELECT L.OrgName, L.INN, COUNT(B.UniKey) AS ZakazCount, " + kSummed +
                                   " "
                                   "FROM LegalPerson L LEFT JOIN base B ON B.OrgName = L.OrgName "
                                   "GROUP BY L.UniKey, L.OrgName, L.INN ORDER BY L.OrgName"));
            return;
        case proc::reports::RatePrices:  // one tariff's prices
            p.setResult(
                p.db.query("SELECT RateName, BasePrice, KmPrice, MinutePrice, HourPrice, MinHourPrice, "
                           "ZaezdPrice, StopPrice, "
                           "PriceLanding FROM Rates WHERE UniKey = ?",
                           {p.in("@Rate")}));
            return;
        case proc::reports::VipClients:  // VIP clients: orders and sums of the period
            p.setResult(
                p.db.query("SELECT B.VIPFIO, COUNT(B.UniKey) AS ZakazCount, " + kSummed +
                               " FROM base B WHERE B.VIPFIO <> '' AND B.DateIn >= ? AND B.DateIn <= ? "
                               "GROUP BY B.VIPFIO ORDER BY B.VIPFIO",
                           Period(p)));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"reports",
     {{"@R", Type::Int},
      {"@Date1", Type::DateTime},
      {"@Date2", Type::DateTime},
      {"@Unikey", Type::Int},
      {"@smena", Type::Int},
      {"@Rate", Type::Int}},
     Body,
     db::Codes{.reads = {proc::reports::ByCallSign, proc::reports::ByOperator, proc::reports::DriverOrders,
                         proc::reports::DoneRefused, proc::reports::DepositsAt, proc::reports::LeftWithDebt,
                         proc::reports::Deposits, proc::reports::LegalPersons, proc::reports::RatePrices,
                         proc::reports::VipClients}}}};

}  // namespace
}  // namespace dorvik::procedures
