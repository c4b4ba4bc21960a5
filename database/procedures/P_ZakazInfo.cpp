// Orders as the drivers' server reads them: every order not closed, one order by key, and
// the last closed order of a driver.
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The columns of one order with the names of its zones, regions and taxi service.
constexpr const char* kOrderSelect =
    "SELECT B.UniKey, B.ModuleType, B.ZAKAZPLACE, B.ZAKAZ_TYPE, B.Driver, B.ZoneFrom, B.GeoRegion, "
    "GF.NameGeoRegion, ZF.NAMEZONE AS NAMEZONE, GT.NameGeoRegion AS NameGeoRegionTo, "
    "ZT.NAMEZONE AS NameZoneTo, B.hourpay, B.isKmEnabled, B.isClearing, B.Rate, B.TIMETOCLIENT, "
    "B.OTKAZCLIENTA, "
    "@LIVELOCK, B.Phone, B.StreetFrom, B.HouseFrom, B.StreetTo, B.HouseTo, B.Price, B.FullTrace, B.VIPFIO, "
    "B.OrgName, B.KmBeginHourPay, B.KmEndHourPay, B.DateBeginHourPay, B.DateEndHourPay, B.DateIn, "
    "B.DateBegin, "
    "B.DateTaxiWait, B.DateTaxiGo, B.PREDV, B.PREDV_DATETIME, B.TimeToClientUpdate, B.isPredv, B.isDiscount, "
    "B.PLACE, B.Fines, B.isComplexEnabled, "
    "(SELECT COUNT(*) FROM ZakazOtherServices S WHERE S.OrderKey = B.UniKey) AS OtherServiceCount, "
    "B.isTaximeter, "
    "B.Debt, B.PriceFull, "
    "B.DiscountString, B.isDiscountNS, B.Discount, B.DiscountLimit, B.DiscountPercent, B.LatFrom, B.LonFrom, "
    "B.LatTo, B.LonTo, L.LPSrcName AS TaxiName, L.TaxiNameColor, B.LPSrc, B.isOwn, C.CardNumber, B.Card, "
    "B.CardSum, C.ActiveBalance AS CardActiveBalance, C.Discount AS CardDiscount, C.isHasCash AS "
    "CardisHasCash, "
    "B.PREDV_MIN, "
    "B.ZembaKey, B.ZembaCar, B.ZembaAcceptor, B.ZembaOrderState, B.ZembaCarrierType, B.ZembaCityFrom, "
    "B.ZembaCityTo, B.OrderDetailJSON, B.ZembaExchange, B.OrderExitType, B.DateEnd "
    "FROM base B LEFT JOIN Zone ZF ON ZF.UniKey = B.ZoneFrom LEFT JOIN Zone ZT ON ZT.UniKey = B.ZoneTo "
    "LEFT JOIN GeoRegions GF ON GF.UniKey = B.GeoRegion LEFT JOIN GeoRegions GT ON GT.UniKey = B.GeoRegionTo "
    "LEFT JOIN LPSrc L ON L.UniKey = B.LPSrc LEFT JOIN Cards C ON C.UniKey = B.Card ";

// An order marked by a session that is gone is no operator's: the server treats it as free.
std::string OrderSelect(const ProcContext& p) {
    std::string sql = kOrderSelect;
    const std::string_view mark = "@LIVELOCK";
    sql.replace(sql.find(mark), mark.size(), LiveLockColumn(p, "B") + " AS LOCKBAS");
    return sql;
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZakazInfo::One:  // one order, whatever its state
            p.setResult(p.db.query(OrderSelect(p) + "WHERE B.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_ZakazInfo::LastClosed:  // the driver's last closed order: every close stamps its end;
                                             // one without (from before that) comes after them on both
                                             // backends
            p.setResult(p.db.query(
                OrderSelect(p) + "WHERE B.Driver = ? AND B.ZAKAZPLACE = " + InSql(proc::ZakazPlace::Closed) +
                    " ORDER BY CASE WHEN B.DateEnd IS NULL THEN 1 ELSE 0 END, B.DateEnd DESC, "
                    "B.UniKey DESC LIMIT 1",
                {Value(p.in("@Driver").asInt())}));
            return;
        case proc::P_ZakazInfo::Open:  // every order not closed
            p.setResult(p.db.query(OrderSelect(p) + "WHERE B.ZAKAZPLACE <> " +
                                   InSql(proc::ZakazPlace::Closed) + " ORDER BY B.UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_ZakazInfo",
     {{"@R", Type::Int}, {"@UniKey", Type::Int}, {"@Driver", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_ZakazInfo::One, proc::P_ZakazInfo::LastClosed, proc::P_ZakazInfo::Open}}}};

}  // namespace
}  // namespace dorvik::procedures
