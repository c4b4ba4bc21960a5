// Passengers' web accounts and their web orders, as the drivers' web server reads and
// writes them. An account is a number of the phone directory (BLACKLIST) with a code word;
// its key is the phone key of the client's web orders. Of the orders: a new request (with
// or without a PIN), the journal of PIN checks, cancellation, the previous orders of a
// client, notes about the driver, the price items of an order, one order by key.
#include <string>
#include <vector>

#include "database/procedures/code_word.h"
#include "database/procedures/codes/P_WEB_NEW.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/web_orders_sql.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

// The text of the SMS that brings a client the code word of the web site.
std::string CodeMessage(const std::string& word) {
    return "Код для входа: " + word;
}

// Finds or makes the account of the number, gives it a new code and queues the SMS that
// brings it. The code waits beside the password in use (a stranger who asks for one spoils
// nothing) until a log-in with it makes it the password (@R=13). The code is never an
// output: only the client's phone learns it.
void NewCode(ProcContext& p) {
    const std::string phone = p.in("@Phone").asText();
    if (phone.empty())
        throw db::DbError("Не введен номер телефона!");
    const std::string word = NewCodeWord();
    const Value now(p.now());
    const Value region = p.in("@GeoRegionFrom").isNull() || p.in("@GeoRegionFrom").asInt() == 0
                             ? Value()
                             : Value(p.in("@GeoRegionFrom").asInt());
    const Value promo = p.in("@PROMOCODE").isNull() || p.in("@PROMOCODE").asInt() == 0
                            ? Value()
                            : Value(p.in("@PROMOCODE").asInt());
    db::Recordset old =
        p.db.query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = ? ORDER BY UniKey LIMIT 1", {Value(phone)});
    if (old.empty()) {
        p.db.exec(
            "INSERT INTO BLACKLIST (NUMTEL, WEBCode, WEBCodeDate, sGeoRegionFrom, PROMOCODE, DateCreate, "
            "UpdateDate) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {Value(phone), Value(word), now, region, promo, now, now});
    } else {
        // A region or promo code given now replaces the old one; none given keeps it.
        p.db.exec(
            "UPDATE BLACKLIST SET WEBCode = ?, WEBCodeDate = ?, sGeoRegionFrom = COALESCE(?, "
            "sGeoRegionFrom), "
            "PROMOCODE = COALESCE(?, PROMOCODE), UpdateDate = ? WHERE UniKey = ?",
            {Value(word), now, region, promo, now, Value(old["UniKey"].asInt())});
    }
    p.db.exec(
        "INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate) "
        "VALUES (1, 2, 1, ?, ?, ?, ?)",
        {Value(phone), Value(CodeMessage(word)), now, now});
}

// @R=13: the client logged in with the code that waited (@PIN): it becomes the password.
// A newer code asked meanwhile is not the one used and keeps waiting.
void CodeUsed(ProcContext& p) {
    const Value code(p.in("@PIN").asText());
    p.db.exec(
        "UPDATE BLACKLIST SET Word1 = WEBCode, WEBCode = NULL, WEBCodeDate = NULL, UpdateDate = ? "
        "WHERE UniKey = ? AND WEBCode = ?",
        {Value(p.now()), Value(p.in("@PhoneKey").asInt()), code});
}

// Accounts changed since @UpdateDate (every account when it is not given), then every
// account deleted from the directory, the latter with isDisabled set. A number in the
// black list is a disabled account.
void ChangedAccounts(ProcContext& p) {
    const Value since = p.in("@UpdateDate");
    const bool all = since.isNull() || since.asDateTime() <= db::DateTime::FromCivil(2000, 1, 1);
    // Every change of an account (and its making, by GETCODE or on the desktop) stamps it.
    const std::string changed = all ? "1=1" : "B.UpdateDate > ?";
    std::vector<Value> params;
    if (!all)
        params.push_back(since);
    p.setResult(
        p.db.query("SELECT B.UniKey, B.NUMTEL, B.Word1, B.WEBCode, B.WEBCodeDate, COALESCE(B.sGeoRegionFrom, "
                   "0) AS GeoRegionFrom, "
                   "B.StatCallAll, B.StatRefusal, B.isBlackList AS isDisabled FROM BLACKLIST B WHERE " +
                       changed +
                       " UNION ALL SELECT R.PhoneKey AS UniKey, '' AS NUMTEL, '' AS Word1, NULL AS WEBCode, "
                       "NULL AS WEBCodeDate, "
                       "0 AS GeoRegionFrom, 0 AS StatCallAll, "
                       "0 AS StatRefusal, 1 AS isDisabled FROM WEBAccountRemovals R ORDER BY UniKey",
                   params));
}

// A web state a request takes when the client cancelled it.
constexpr int kStateCancelled = 11;
// The order states the web server reads: closed, the client refused, cannot see the car.
constexpr int kPlaceClosed = proc::ZakazPlace::Closed;
constexpr int kPlaceClientRefused = proc::ZakazPlace::ClientRefused;
constexpr int kPlaceCannotSeeCar = proc::ZakazPlace::CannotSeeCar;
// The state a new request is shown in until an operator takes it.
constexpr int kPlaceNewRequest = proc::ZakazPlace::ToClient;

// Which values of a request stand: a taxi service or order source that exists and is
// enabled, a tariff that is an enabled web tariff of the chosen taxi service.
Value EnabledKey(ProcContext& p, const char* param, const char* table) {
    const Value key = KeyOrNull(p.in(param));
    if (key.isNull())
        return key;
    const bool ok =
        !p.db.query(std::string("SELECT 1 FROM ") + table + " WHERE UniKey = ? AND isEnabled = 1", {key})
             .empty();
    return ok ? key : Value();
}

Value WebRate(ProcContext& p, const Value& lpsrc) {
    const Value rate = KeyOrNull(p.in("@Rate"));
    if (rate.isNull())
        return rate;
    const std::string sql =
        "SELECT 1 FROM Rates R WHERE R.UniKey = ? AND R.isEnabled = 1 AND COALESCE(R.isWEB, 1) = 1" +
        std::string(
            lpsrc.isNull()
                ? ""
                : " AND EXISTS (SELECT 1 FROM LPSrcRateLink L WHERE L.LPSrc = ? AND L.Rate = R.UniKey)");
    std::vector<Value> args{rate};
    if (!lpsrc.isNull())
        args.push_back(lpsrc);
    return p.db.query(sql, args).empty() ? Value() : rate;
}

// @R=1 and @R=2: a new request; its key comes back in the column OrderKey.
void NewRequest(ProcContext& p) {
    auto text = [&](const char* n) {
        return p.in(n).isNull() || p.in(n).asText().empty() ? Value() : Value(p.in(n).asText());
    };
    auto real = [&](const char* n) { return Value(p.in(n).asDouble()); };
    const Value lpsrc = EnabledKey(p, "@LPSRC", "LPSrc");
    Recordset state =
        p.db.query("SELECT OrderWEBState FROM ZAKAZ_PLACE WHERE ZPLACE = ?", {Value(kPlaceNewRequest)});
    const Value price = p.in("@PRICE").isNull() || p.in("@PRICE").asCurrency().units == 0
                            ? Value()
                            : Value(p.in("@PRICE").asCurrency());
    const Value pin = p.R() == proc::P_WEB_NEW::NewRequestWithPin ? text("@PIN") : Value();
    Recordset id = p.db.query(
        "INSERT INTO WEBOrders (Phone, PhoneKey, AddressFrom, AddressTo, HouseFrom, HouseTo, LatFrom, "
        "LonFrom, LatTo, LonTo, "
        "Comment, WSID, IP, PredvDate, PredvTime, isPredvZakaz, GeoRegionFrom, GeoRegionTo, OrderSrc, LPSrc, "
        "Price, "
        "Driver, Rate, PIN, WEBState, DateCreate, DateUpdate) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING "
        "UniKey",
        {Value(p.in("@Phone").asText()),
         KeyOrNull(p.in("@PhoneKey")),
         text("@AddressFrom"),
         text("@AddressTo"),
         text("@HouseFrom"),
         text("@HouseTo"),
         real("@lat"),
         real("@lon"),
         real("@LatTo"),
         real("@LonTo"),
         text("@Comment"),
         text("@WSID"),
         text("@IP"),
         text("@PredvDate"),
         text("@PredvTime"),
         Value(p.in("@isPredvZakaz").asBool() ? 1 : 0),
         KeyOrNull(p.in("@GeoRegionFrom")),
         KeyOrNull(p.in("@GeoRegionTo")),
         EnabledKey(p, "@OrderSrc", "OrdersSrc"),
         lpsrc,
         price,
         KeyOrNull(p.in("@Driver")),
         WebRate(p, lpsrc),
         pin,
         state.empty() ? Value() : KeyOrNull(state["OrderWEBState"]),
         Value(p.now()),
         Value(p.now())});
    Recordset out({"OrderKey"});
    out.addRow({Value(id["UniKey"].asInt())});
    p.setResult(std::move(out));
}

// The web order of the call when it is the client's; an order of another client is
// treated as none. Without @PhoneKey (the operators' own tools) any order is found.
Recordset OwnOrder(ProcContext& p) {
    Select order{
        "SELECT W.UniKey, W.Zakaz, B.Driver, B.ZAKAZPLACE FROM WEBOrders W LEFT JOIN base B ON B.UniKey = "
        "W.Zakaz "
        "WHERE W.UniKey = ?",
        {Value(p.in("@OrderKey").asInt())}};
    order.andIf("W.PhoneKey = ?", GivenInt(p.in("@PhoneKey")));
    return p.db.query(order.sql, order.args);
}

void Note(ProcContext& p, const Recordset& w, const std::string& text) {
    p.db.exec(
        "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, Driver) VALUES (?, 0, ?, ?, ?)",
        {Value(w["Zakaz"].asInt()), Value(text), Value(p.now()), KeyOrNull(w["Driver"])});
}

// The order made of the request goes to the state, with a note, unless it is closed.
void MoveOrder(ProcContext& p, const Recordset& w, int place, const std::string& note) {
    if (w["Zakaz"].isNull() || w["ZAKAZPLACE"].isNull() || w["ZAKAZPLACE"].asInt() == kPlaceClosed)
        return;
    p.db.exec("UPDATE base SET ZAKAZPLACE = ? WHERE UniKey = ?", {Value(place), Value(w["Zakaz"].asInt())});
    SettleContractOrder(p, w["Zakaz"].asInt());
    Note(p, w, note);
}

// @R=7: the client cancels; an order made of the request is refused by the client unless
// it is closed already.
void Cancel(ProcContext& p) {
    Recordset w = OwnOrder(p);
    if (w.empty())
        return;
    p.db.exec("UPDATE WEBOrders SET isReject = 1, WEBState = ?, DateUpdate = ? WHERE UniKey = ?",
              {Value(kStateCancelled), Value(p.now()), Value(w["UniKey"].asInt())});
    MoveOrder(p, w, kPlaceClientRefused, "Отказ клиента (WEB)");
}

// @R=8: the client's earlier orders, newest first.
void Previous(ProcContext& p) {
    p.setResult(p.db.query(
        "SELECT W.UniKey AS UniKeyWEB, L.LPSrcName AS TaxiName, COALESCE(B.Price, W.Price) AS Price, "
        "W.isPredvZakaz AS isPredv, "
        "B.DiscountString, COALESCE(B.FullTrace, W.AddressFrom) AS FullTrace, W.Comment, W.PredvDate, "
        "W.PredvTime, "
        "W.DateCreate, W.ReviewRating, W.ReviewText FROM WEBOrders W LEFT JOIN base B ON B.UniKey = W.Zakaz "
        "LEFT JOIN LPSrc L ON L.UniKey = COALESCE(B.LPSrc, W.LPSrc) "
        "WHERE W.PhoneKey = ? AND (W.isClosed = 1 OR W.isReject = 1 OR B.ZAKAZPLACE = " +
            InSql(proc::ZakazPlace::Closed) +
            ") "
            "ORDER BY W.DateCreate DESC, W.UniKey DESC LIMIT 50",
        {Value(p.in("@PhoneKey").asInt())}));
}

// @R=10: the price items of the client's order: its extra services.
void Details(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT OS.ServiceName AS Comment, OS.Price AS price FROM WEBOrders W "
                   "JOIN ZakazOtherServices ZOS ON ZOS.OrderKey = W.Zakaz JOIN OtherServices OS ON OS.UniKey "
                   "= ZOS.OtherServiceKey "
                   "WHERE W.UniKey = ? AND W.PhoneKey = ? ORDER BY ZOS.UniKey",
                   {Value(p.in("@OrderKey").asInt()), Value(p.in("@PhoneKey").asInt())}));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_WEB_NEW::NewRequest:
        case proc::P_WEB_NEW::NewRequestWithPin:
            NewRequest(p);
            return;
        case proc::P_WEB_NEW::PinChecked:  // an application asked whether a PIN is good
            p.db.exec("INSERT INTO WebPINChecks (PIN, IP, DateCreate) VALUES (?, ?, ?)",
                      {Value(p.in("@PIN").asText()),
                       p.in("@IP").isNull() ? Value() : Value(p.in("@IP").asText()), Value(p.now())});
            return;
        case proc::P_WEB_NEW::NewCode:
            NewCode(p);
            return;
        case proc::P_WEB_NEW::ChangedAccounts:
            ChangedAccounts(p);
            return;
        case proc::P_WEB_NEW::Cancel:
            Cancel(p);
            return;
        case proc::P_WEB_NEW::Previous:
            Previous(p);
            return;
        case proc::P_WEB_NEW::CallDriver: {  // the client called the driver
            Recordset w = OwnOrder(p);
            if (!w.empty() && !w["Zakaz"].isNull())
                Note(p, w, p.in("@Comment").asText());
            return;
        }
        case proc::P_WEB_NEW::Details:
            Details(p);
            return;
        case proc::P_WEB_NEW::OneOrder:  // one web order, open or not
            p.setResult(
                p.db.query(WebOrderSelect() + "WHERE W.UniKey = ?", {Value(p.in("@OrderKey").asInt())}));
            return;
        case proc::P_WEB_NEW::CannotSeeCar: {  // the client cannot see the car that waits for him
            Recordset w = OwnOrder(p);
            if (!w.empty())
                MoveOrder(p, w, kPlaceCannotSeeCar, "Клиент не видит машину (WEB)");
            return;
        }
        case proc::P_WEB_NEW::CodeUsed:
            CodeUsed(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_WEB_NEW",
     {{"@R", Type::Int},
      {"@PIN", Type::Text},
      {"@IP", Type::Text},
      {"@Phone", Type::Text},
      {"@PhoneKey", Type::Int},
      {"@AddressFrom", Type::Text},
      {"@AddressTo", Type::Text},
      {"@HouseFrom", Type::Text},
      {"@HouseTo", Type::Text},
      {"@lat", Type::Float},
      {"@lon", Type::Float},
      {"@LatTo", Type::Float},
      {"@LonTo", Type::Float},
      {"@Comment", Type::Text},
      {"@WSID", Type::Text},
      {"@PredvDate", Type::Text},
      {"@PredvTime", Type::Text},
      {"@isPredvZakaz", Type::Bool},
      {"@GeoRegionFrom", Type::Int},
      {"@GeoRegionTo", Type::Int},
      {"@OrderSrc", Type::Int},
      {"@LPSRC", Type::Int},
      {"@PRICE", Type::Currency},
      {"@Driver", Type::Int},
      {"@Rate", Type::Int},
      {"@OrderKey", Type::Int},
      {"@PROMOCODE", Type::Int},
      {"@UpdateDate", Type::DateTime}},
     Body,
     db::Codes{
         .reads = {proc::P_WEB_NEW::ChangedAccounts, proc::P_WEB_NEW::Previous, proc::P_WEB_NEW::Details,
                   proc::P_WEB_NEW::OneOrder},
         .writes = {proc::P_WEB_NEW::NewRequest, proc::P_WEB_NEW::NewRequestWithPin,
                    proc::P_WEB_NEW::PinChecked, proc::P_WEB_NEW::NewCode, proc::P_WEB_NEW::Cancel,
                    proc::P_WEB_NEW::CallDriver, proc::P_WEB_NEW::CannotSeeCar, proc::P_WEB_NEW::CodeUsed}}}};

}  // namespace
}  // namespace dorvik::procedures
