// The web order as the passengers' web server reads it, shared by the list of open web
// orders and the read of one.
#pragma once

#include <string>

#include "database/procedures/codes/ZakazPlace.h"

namespace dorvik::procedures {

// One web order as the server caches it. A request made into an order follows that order:
// its state, its price and whether it is closed.
inline const std::string& WebOrderSelect() {
    static const std::string sql =
        "SELECT W.Zakaz, W.UniKey, W.PhoneKey, W.GeoRegionFrom, W.GeoRegionTo, "
        "COALESCE(BS.WebStateName, WS.WebStateName, '') AS WebStateName, COALESCE(B.Price, W.Price) AS "
        "Price, "
        "W.isPredvZakaz, W.Comment, W.PredvDate, W.PredvTime, W.AddressFrom, W.AddressTo, W.HouseFrom, "
        "W.HouseTo, "
        "W.DateCreate, W.isReject, "
        "CASE WHEN W.isClosed = 1 OR (W.Zakaz IS NOT NULL AND (B.ZAKAZPLACE IS NULL OR B.ZAKAZPLACE = " +
        InSql(proc::ZakazPlace::Closed) +
        ")) "
        "THEN 1 ELSE 0 END AS isClosed, "
        "CASE WHEN W.isRefusing = 1 OR B.ZAKAZPLACE = " +
        InSql(proc::ZakazPlace::ClientRefused) +
        " THEN 1 ELSE 0 END AS isRefusing, "
        "CASE WHEN B.ZAKAZPLACE = " +
        InSql(proc::ZakazPlace::Closed) +
        " THEN B.Price ELSE 0 END AS EndPrice "
        "FROM WEBOrders W LEFT JOIN base B ON B.UniKey = W.Zakaz LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = "
        "B.ZAKAZPLACE "
        "LEFT JOIN WebState BS ON BS.UniKey = ZP.OrderWEBState LEFT JOIN WebState WS ON WS.UniKey = "
        "W.WEBState ";
    return sql;
}

}  // namespace dorvik::procedures
