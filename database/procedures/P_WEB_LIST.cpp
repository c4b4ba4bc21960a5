// The passengers' web orders still open, as the web server's orders cache reloads them.
#include <string>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

// A request is open until it is closed, cancelled or refused, or the order made of it is
// closed; a request whose order is gone counts as closed too.
void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT W.Zakaz, W.UniKey, W.PhoneKey, W.GeoRegionFrom, W.GeoRegionTo, "
                "COALESCE(BS.WebStateName, WS.WebStateName, '') AS WebStateName, COALESCE(B.Price, W.Price) AS Price, "
                "W.isPredvZakaz, W.Comment, W.PredvDate, W.PredvTime, W.AddressFrom, W.AddressTo, W.HouseFrom, W.HouseTo, "
                "W.DateCreate, W.isReject, 0 AS isClosed, "
                "CASE WHEN W.isRefusing = 1 OR B.ZAKAZPLACE = 4 THEN 1 ELSE 0 END AS isRefusing "
                "FROM WEBOrders W LEFT JOIN base B ON B.UniKey = W.Zakaz "
                "LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = B.ZAKAZPLACE LEFT JOIN WebState BS ON BS.UniKey = ZP.OrderWEBState "
                "LEFT JOIN WebState WS ON WS.UniKey = W.WEBState "
                "WHERE W.isClosed = 0 AND W.isReject = 0 AND (W.Zakaz IS NULL OR B.ZAKAZPLACE <> 100) "
                "ORDER BY W.UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_WEB_LIST", {{"@R", Type::Int}}, Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
