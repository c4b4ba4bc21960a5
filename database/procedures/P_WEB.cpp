// Passengers' web order requests: the list and one request, the operator's corrections,
// the link to the order made of it, the recycle bin, the web states and the soft lock of a
// request being processed.
#include "database/procedures/codes/P_WEB.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

using db::Value;

// The web state a request takes when an order was made of it, and the recycle bin's.
constexpr int kStateTaken = 7;
constexpr int kStateRecycled = 9;

// The web states are shared with the drivers' server, whose orders read 6 as "Заказ отменён";
// a request in state 6 is one that waits for an operator, and the request screens say so.
#define DORVIK_REQUEST_STATE_NAME(alias) \
    "CASE WHEN " alias ".UniKey = 6 THEN 'Ожидает обработки' ELSE " alias ".WebStateName END"

// The request with the names the screens show; the alias WWW covers every column, so list
// conditions and sorts name them without regard to the joins.
constexpr const char* kRequests =
    "SELECT * FROM (SELECT W.UniKey, W.Phone, W.PhoneKey, W.AddressFrom, W.HouseFrom, W.AddressTo, W.HouseTo, W.Comment, "
    "W.GeoRegionFrom, W.GeoRegionTo, W.LatFrom, W.LonFrom, W.LatTo, W.LonTo, W.isPredvZakaz, W.PredvDate, W.PredvTime, "
    "W.WEBState, " DORVIK_REQUEST_STATE_NAME("S") " AS WEBStateName, W.PIN, W.PIN AS PINS, W.Price, W.Rate, R.RateName, W.LPSrc, "
    "L.LPSrcName AS SrcName, W.OrderSrc, W.Zakaz, W.isClosed, W.isReject, W.isRefusing, W.IP, W.DateCreate, "
    "W.DateUpdate, W.LinkDateCreate, U.FIO AS szlFIO "
    "FROM WEBOrders W LEFT JOIN WebState S ON S.UniKey = W.WEBState LEFT JOIN Rates R ON R.UniKey = W.Rate "
    "LEFT JOIN LPSrc L ON L.UniKey = W.LPSrc LEFT JOIN Users U ON U.UniKey = W.LinkUser) WWW WHERE 1=1";

void Save(ProcContext& p) {
    auto text = [&](const char* n) { return Value(p.in(n).asText()); };
    auto flag = [&](const char* n) { return Value(p.in(n).asBool() ? 1 : 0); };
    p.db.exec(
        "UPDATE WEBOrders SET Phone = ?, Comment = ?, WEBState = ?, AddressFrom = ?, AddressTo = ?, "
        "HouseFrom = ?, "
        "HouseTo = ?, isPredvZakaz = ?, PredvDate = ?, PredvTime = ?, GeoRegionFrom = ?, GeoRegionTo = ?, "
        "PhoneKey = ?, "
        "isClosed = ?, isReject = ?, isRefusing = ?, Price = ?, LPSrc = ?, DateUpdate = ? WHERE UniKey = ?",
        {text("@Phone"),
         text("@Comment"),
         KeyOrNull(p.in("@WEBState")),
         text("@AddressFrom"),
         text("@AddressTo"),
         text("@HouseFrom"),
         text("@HouseTo"),
         flag("@isPredvZakaz"),
         text("@PredvDate"),
         text("@PredvTime"),
         KeyOrNull(p.in("@GeoRegionFrom")),
         KeyOrNull(p.in("@GeoRegionTo")),
         KeyOrNull(p.in("@PhoneKey")),
         flag("@isClosed"),
         flag("@isReject"),
         flag("@isRefusing"),
         p.in("@Price").isNull() ? Value() : Value(p.in("@Price").asCurrency()),
         KeyOrNull(p.in("@LPSrc")),
         Value(p.now()),
         Value(p.in("@UniKey").asInt())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_WEB::List:
            SelectList(p, kRequests, "WWW.DateCreate");
            return;
        case proc::P_WEB::Save:
            Save(p);
            return;
        case proc::P_WEB::One:
            p.setResult(
                p.db.query(std::string(kRequests) + " AND WWW.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_WEB::LinkOrder:
            p.db.exec(
                "UPDATE WEBOrders SET Zakaz = ?, WEBState = ?, LinkDateCreate = ?, LinkUser = ?, DateUpdate "
                "= ? WHERE UniKey = ?",
                {Value(p.in("@Zakaz").asInt()), Value(kStateTaken), Value(p.now()),
                 KeyOrNull(p.in("@CurrentUserUniKey")), Value(p.now()), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_WEB::Recycle:
            p.db.exec("UPDATE WEBOrders SET WEBState = ?, isReject = 1, DateUpdate = ? WHERE UniKey = ?",
                      {Value(kStateRecycled), Value(p.now()), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_WEB::OfOrder:  // the request an order was made of
            p.setResult(p.db.query("SELECT UniKey FROM WEBOrders WHERE Zakaz = ? ORDER BY UniKey LIMIT 1",
                                   {Value(p.in("@Zakaz").asInt())}));
            return;
        case proc::P_WEB::Delete: {
            const Value key(p.in("@UniKey").asInt());
            p.db.exec("DELETE FROM WEBOrderRequirementLink WHERE WEBOrder = ?", {key});
            p.db.exec("DELETE FROM WEBOrders WHERE UniKey = ?", {key});
            return;
        }
        case proc::P_WEB::States:
            p.setResult(
                p.db.query("SELECT UniKey, WebStateName AS WEBStateName FROM WebState ORDER BY UniKey", {}));
            return;
        case proc::P_WEB::RequestStates:  // the web states as a request reads them
            p.setResult(p.db.query(
                "SELECT S.UniKey, " DORVIK_REQUEST_STATE_NAME("S") " AS WEBStateName FROM WebState S "
                                                                   "ORDER BY S.UniKey",
                {}));
            return;
        case proc::P_WEB::Lock:
            SoftLockCode(p, "WEB", "@isLocked");
            return;
        case proc::P_WEB::RenameState:  // rename a web state
            p.db.exec("UPDATE WebState SET WebStateName = ? WHERE UniKey = ?",
                      {db::Value(p.in("@WebStateName").asText()), db::Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_WEB::AddState:
            p.db.exec("INSERT INTO WebState (WebStateName) VALUES (?)",
                      {db::Value(p.in("@WebStateName").asText())});
            return;
        case proc::P_WEB::DeleteState: {  // a web state some order state still sets is kept, and @ret says so
            const db::Value key(p.in("@UniKey").asInt());
            const bool used =
                !p.db.query("SELECT ZPLACE FROM ZAKAZ_PLACE WHERE OrderWEBState = ? LIMIT 1", {key}).empty();
            if (!used)
                p.db.exec("DELETE FROM WebState WHERE UniKey = ?", {key});
            p.setOut("@ret", db::Value(used ? 1 : 0));
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_WEB",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@isLocked", Type::Int},
      {"@ret", Type::Int, db::Direction::InOut},
      {"@CurrentUserUniKey", Type::Int},
      {"@WebStateName", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Phone", Type::Text},
      {"@Comment", Type::Text},
      {"@WEBState", Type::Int},
      {"@AddressFrom", Type::Text},
      {"@AddressTo", Type::Text},
      {"@HouseFrom", Type::Text},
      {"@HouseTo", Type::Text},
      {"@isPredvZakaz", Type::Bool},
      {"@PredvDate", Type::Text},
      {"@PredvTime", Type::Text},
      {"@GeoRegionFrom", Type::Int},
      {"@GeoRegionTo", Type::Int},
      {"@PhoneKey", Type::Int},
      {"@isClosed", Type::Bool},
      {"@isReject", Type::Bool},
      {"@isRefusing", Type::Bool},
      {"@Price", Type::Currency},
      {"@LPSrc", Type::Int},
      {"@Zakaz", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_WEB::List, proc::P_WEB::States, proc::P_WEB::One, proc::P_WEB::OfOrder,
                         proc::P_WEB::RequestStates},
               .writes = {proc::P_WEB::Save, proc::P_WEB::LinkOrder, proc::P_WEB::Recycle,
                          proc::P_WEB::Delete, proc::P_WEB::Lock, proc::P_WEB::RenameState,
                          proc::P_WEB::AddState, proc::P_WEB::DeleteState}}}};

}  // namespace
}  // namespace dorvik::procedures
