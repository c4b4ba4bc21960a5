// The order exchange: partners' orders as the exchange offered them, the commands the
// desktop and the consoles queue for the drivers' server's exchange client (ZembaCommand),
// the exchange's directories and tariffs, and the states the exchange reports back.
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Has no null branch, unlike TextOrNull: a null parameter also goes through asInt, and the result
// of that is what gets bound. Where "not given" must reach the SQL as NULL, the procedures below
// use GivenInt or the OrNull helpers instead.
Value Int(const ProcContext& p, const char* name) {
    return Value(p.in(name).asInt());
}
Value Text(const ProcContext& p, const char* name) {
    return Value(p.in(name).asText());
}
// Keeps NULL apart from empty text. UpdateOrderState depends on this: a NULL @ClientPhone falls
// through COALESCE to the stored phone, while an empty text would overwrite it.
Value TextOrNull(const ProcContext& p, const char* name) {
    const Value& v = p.in(name);
    return v.isNull() ? Value() : Value(v.asText());
}
Value Money(const ProcContext& p, const char* name) {
    return Value(p.in(name).asCurrency());
}
// The exchange sends no time as 0: such a time is unknown, not 1900.
Value TimeOrNull(const ProcContext& p, const char* name) {
    // Four inputs end as NULL: a null parameter, an empty text, a value that does not convert to a
    // time, and a time whose secs is zero or negative. SaveForeignOrder also uses this result to
    // decide whether an order counts as preliminary.
    const Value& v = p.in(name);
    if (v.isNull())
        return {};
    // Empty text is settled here, before the conversion below gets to see it.
    if (v.type() == Type::Text && v.asText().empty())
        return {};
    const auto t = v.asOptionalDateTime();
    if (!t || t->secs <= 0)
        return {};
    return Value(*t);
}

// When connections name the same type differently, MIN picks the name that sorts first: type 3
// delivered as "Bus" and as "Van" gives one row, "Bus". ORDER BY 2 sorts by that chosen name, not
// by the type number.
void CarrierTypes(ProcContext& p) {
    // One row per type, whichever connections delivered it.
    p.setResult(
        p.db.query("SELECT CarrierType, MIN(CarrierTypeName) AS CarrierTypeName FROM ZembaCarrierType "
                   "GROUP BY CarrierType ORDER BY 2"));
}

// Queues one exchange command about an order of ours. The exchange knows our published
// order by its exchange key (Zembakey); a publication names the order by its own key.
void QueueCommand(ProcContext& p, int command, bool byOwnKey) {
    // @UniKey is our own key in base, whichever id the command finally carries. The row is read
    // first because both the exchange key and the default connection come from it.
    const Value order(p.in("@UniKey").asInt());
    db::Recordset rs = p.db.query("SELECT ZembaKey, ZembaExchange FROM base WHERE UniKey = ?", {order});
    if (rs.empty())
        throw db::DbError("Заказ №" + std::to_string(order.asInt()) + " не найден");
    // The caller's connection wins. If it is null, the one stored on the order is used, unless
    // that is 0; then the command is queued with a NULL connection, which CommandDone matches as
    // 0.
    Value exchange = p.in("@ZembaExchange");
    if (exchange.isNull() && rs["ZembaExchange"].asInt() != 0)
        exchange = Value(rs["ZembaExchange"].asInt());
    // Before Published has run, an order has no exchange key to be named by, so publishing passes
    // byOwnKey = true. Taking back and giving back concern orders the exchange already knows and
    // send ZembaKey.
    const Value orderId = byOwnKey ? order : Value(rs["ZembaKey"].asInt());
    const Value& user = p.in("@UNIKEY_USER");
    p.db.exec(
        "INSERT INTO ZembaCommand (OrderId, Command, ZembaExchange, DateCreate, UserKey) VALUES (?, ?, ?, ?, "
        "?)",
        {orderId, Value(command), exchange, Value(p.now()), user.isNull() ? Value() : Value(user.asInt())});
}

// A command about a partner's order from the journal: the connection is the one the order
// came through unless the caller names one, so the client that can carry it out gets it.
void QueueOrderCommand(ProcContext& p) {
    // @OrderId is the exchange's id here, not our key, so the order need not have a row in base.
    // This is the difference from QueueCommand, which starts from @UniKey and throws when base has
    // no such order.
    const Value orderId = Int(p, "@OrderId");
    // Both null and 0 count as "no connection named" here, and both lead to the lookup below.
    Value exchange = GivenInt(p.in("@ZembaExchange"));
    if (exchange.isNull() || exchange.asInt() == 0) {
        // The same OrderId can arrive through several connections, since ZembaOrder rows are told
        // apart by OrderId together with ZembaExchange. The row with the highest RowKey, the
        // latest one added, decides. If there is no row, the connection stays null or 0 as given.
        db::Recordset rs = p.db.query(
            "SELECT ZembaExchange FROM ZembaOrder WHERE OrderId = ? ORDER BY RowKey DESC LIMIT 1", {orderId});
        if (!rs.empty())
            exchange = Value(rs["ZembaExchange"].asInt());
    }
    const Value& user = p.in("@UNIKEY_USER");
    // Unlike QueueCommand, this insert also carries @StatusId, so a command that needs a status
    // has to be queued through here.
    p.db.exec(
        "INSERT INTO ZembaCommand (OrderId, Command, ZembaExchange, DateCreate, StatusId, UserKey) VALUES "
        "(?, ?, ?, ?, ?, ?)",
        {orderId, Int(p, "@Command"), exchange, Value(p.now()), GivenInt(p.in("@StatusId")),
         user.isNull() ? Value() : Value(user.asInt())});
}

// The directory joins are LEFT joins, so an order stays in the journal when its taxi service,
// city, carrier type or tariff has not been delivered yet. Those joins must also compare
// ZembaExchange: each connection keeps its own row under the same key, and without that condition
// one order would appear once per connection. State names are shared by the connections and join
// on the state alone. WHERE 1=1 keeps the text valid while letting further conditions be appended
// with AND.
const char* kJournalColumns =
    "SELECT UBI.UniKey, UBI.OrderId, UBI.ZembaExchange, UBI.Acceptor, UBI.Publisher, T.TaxiName, "
    "T.DispatchPhone, "
    "UBI.DATEIN, UBI.WriteTime, UBI.AcceptTime, UBI.PRICE, UBI.CarrierType, CT.CarrierTypeName, C.CityName, "
    "UBI.CityId, UBI.CityIdTo, C2.CityName AS CityNameTo, UBI.StreetFrom, UBI.AdditionalFrom, UBI.StreetTo, "
    "UBI.AdditionalTo, UBI.ClientPhone, UBI.Comment, UBI.isPredv, UBI.PreliminaryTime, UBI.ZembaOrderState, "
    "S.ZembaOrderStateName, UBI.PublisherPrice, UBI.ComissionPrice, TR.TariffPublisherFixed, "
    "TR.TariffPublisherPercent, TR.TariffPublisherReturnForeit, TR.TariffServiceFixed, "
    "TR.TariffServicePercent, "
    "TR.TariffServiceReturnForeit "
    "FROM ZembaOrder UBI "
    "LEFT JOIN ZembaTaxi T ON T.ClientId = UBI.Publisher AND T.ZembaExchange = UBI.ZembaExchange "
    "LEFT JOIN ZembaCarrierType CT ON CT.CarrierType = UBI.CarrierType AND CT.ZembaExchange = "
    "UBI.ZembaExchange "
    "LEFT JOIN ZembaCity C ON C.CityId = UBI.CityId AND C.ZembaExchange = UBI.ZembaExchange "
    "LEFT JOIN ZembaCity C2 ON C2.CityId = UBI.CityIdTo AND C2.ZembaExchange = UBI.ZembaExchange "
    "LEFT JOIN ZembaOrderStates S ON S.ZembaOrderState = UBI.ZembaOrderState "
    "LEFT JOIN ZembaTariff TR ON TR.Publisher = UBI.Publisher AND TR.CityId = UBI.CityId "
    "AND TR.ZembaExchange = UBI.ZembaExchange "
    "WHERE 1=1";

void Journal(ProcContext& p) {
    // The sort text uses the alias UBI from kJournalColumns, so renaming the alias there means
    // changing it here too.
    SelectList(p, kJournalColumns, "UBI.DATEIN DESC");
}

// The orders on sale that nobody took yet, newest first, for the side panel.
void Queue(ProcContext& p) {
    // UniKey is filled by Accepted and Acceptor by the exchange's reports, so either one takes the
    // order off this list. A copy made by SaveForeignOrder does not: it leaves UniKey empty, and
    // the order stays listed while it is on sale. OrderId breaks ties between orders with equal
    // DATEIN, which keeps the order of rows stable.
    p.setResult(p.db.query(
        "SELECT UBI.OrderId, UBI.isPredv, UBI.StreetFrom, T.TaxiName FROM ZembaOrder UBI "
        "LEFT JOIN ZembaTaxi T ON T.ClientId = UBI.Publisher AND T.ZembaExchange = UBI.ZembaExchange "
        "WHERE UBI.ZembaOrderState = " +
        InSql(proc::ZembaOrderState::OnSale) +
        " AND UBI.UniKey IS NULL AND UBI.Acceptor IS NULL "
        "ORDER BY UBI.DATEIN DESC, UBI.OrderId DESC"));
}

// The result is empty for an unknown connection, and the callers decide what that means:
// MakeOwnOrder and AcceptFailed go on with NULL settings, SaveForeignOrder makes no copy, and
// ForeignReturned stops after setting the states.
db::Recordset ConnectionRow(ProcContext& p, const Value& exchange) {
    return p.db.query("SELECT * FROM ZembaExchange WHERE UEKey = ?", {Value(exchange.asInt())});
}

// Our own order made from a partner's one (or the one already made): its key.
long long MakeOwnOrder(ProcContext& p, const Value& orderId, const Value& exchange, int state) {
    // This lookup makes the call repeatable. An order first copied by SaveForeignOrder and later
    // reported to Accepted is found here by its exchange key and connection, so no second row
    // appears in base.
    db::Recordset known = p.db.query(
        "SELECT UniKey FROM base WHERE ZembaKey = ? AND ZembaExchange = ? LIMIT 1", {orderId, exchange});
    if (!known.empty()) {
        const Value key(known["UniKey"].asInt());
        // Just the state and the change time are written; address, price and driver of the
        // existing row stay as they are.
        p.db.exec("UPDATE base SET ZembaOrderState = ?, LASTUPDATE = ? WHERE UniKey = ?",
                  {Value(state), Value(p.now()), key});
        return key.asInt();
    }
    db::Recordset o =
        p.db.query("SELECT * FROM ZembaOrder WHERE OrderId = ? AND ZembaExchange = ?", {orderId, exchange});
    // 0 means that ZembaOrder holds no such order and nothing was created. Accepted checks for it
    // before returning a key.
    if (o.empty())
        return 0;
    db::Recordset c = ConnectionRow(p, exchange);
    // The sources come from the connection's settings; with an unknown connection both are NULL
    // and the order is still made.
    const Value src = c.empty() ? Value() : KeyOrNull(c["ForeignOrderSrc"]);
    const Value lp = c.empty() ? Value() : KeyOrNull(c["ForeignLpSrc"]);
    // isPredv of the new row is derived from this time and not from the stored isPredv, so the
    // flag and PREDV_DATETIME cannot disagree.
    const Value predv = o["PreliminaryTime"];
    const Value now(p.now());
    // Values are matched to columns by position: 30 columns, of which four are literals in the SQL
    // (ZAKAZPLACE 1, ModuleType 5, isOwn 0, ZembaAcceptor 0), leaving 26 bound values. A new
    // column needs its placeholder and its value at the same place. isOwn = 0 marks the row as a
    // partner's order, and ForeignReturned, AcceptFailed and TakenElsewhere filter on it. The
    // exchange has one price, so it fills both Price and PriceFull.
    return p.db
        .query(
            "INSERT INTO base (ZAKAZPLACE, ModuleType, isOwn, ZembaKey, ZembaExchange, ZembaOrderState, "
            "ZembaAcceptor, "
            "ZembaCarrierType, ZembaCityFrom, ZembaCityTo, StreetFrom, HouseFrom, StreetTo, HouseTo, Phone, "
            "PLACE, Price, PriceFull, LatFrom, LonFrom, LatTo, LonTo, isPredv, PREDV_DATETIME, hourpay, "
            "isKmEnabled, OrderSrc, LPSrc, DateIn, LASTUPDATE) "
            "VALUES (1, 5, 0, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?) "
            "RETURNING UniKey",
            {orderId,
             exchange,
             Value(state),
             Value(o["CarrierType"].asInt()),
             Value(o["CityId"].asInt()),
             Value(o["CityIdTo"].asInt()),
             Value(o["StreetFrom"].asText()),
             Value(o["AdditionalFrom"].asText()),
             Value(o["StreetTo"].asText()),
             Value(o["AdditionalTo"].asText()),
             Value(o["ClientPhone"].asText()),
             Value(o["Comment"].asText()),
             Value(o["PRICE"].asCurrency()),
             Value(o["PRICE"].asCurrency()),
             Value(o["LatFrom"].asDouble()),
             Value(o["LonFrom"].asDouble()),
             Value(o["LatTo"].asDouble()),
             Value(o["LonTo"].asDouble()),
             Value(predv.isNull() ? 0 : 1),
             predv,
             Value(o["isHourRate"].asBool() ? 1 : 0),
             Value(o["isKmRate"].asBool() ? 1 : 0),
             src,
             lp,
             now,
             now})["UniKey"]
        .asInt();
}

// A partner's order offered on the exchange (or offered again): kept by its exchange id.
// Without the operator's lock it goes to our drivers at once as a foreign order.
void SaveForeignOrder(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    // Kept as NULL when not given, because both Queue and the check at the end of this method read
    // a NULL acceptor as "nobody took it".
    const Value acceptor = GivenInt(p.in("@Acceptor"));
    // These values pair with kColumns below by position alone, 26 in each list; an entry added,
    // removed or moved in one must be changed the same way in the other. isPredv needs both the
    // flag and a real time: @isPredv = 1 with @PreliminaryTime = 0 is stored as 0, since
    // TimeOrNull turns that time into NULL.
    const std::vector<Value> values{
        Int(p, "@StatusId"),
        Int(p, "@ZembaOrderState"),
        Int(p, "@Publisher"),
        acceptor,
        TimeOrNull(p, "@WriteTime"),
        TimeOrNull(p, "@AcceptTime"),
        TimeOrNull(p, "@PreliminaryTime"),
        Value(p.in("@isPredv").asBool() && !TimeOrNull(p, "@PreliminaryTime").isNull() ? 1 : 0),
        Money(p, "@Price"),
        Money(p, "@PublisherPrice"),
        Money(p, "@ComissionPrice"),
        Int(p, "@CarrierType"),
        Int(p, "@CityId"),
        Int(p, "@CityIdTo"),
        Text(p, "@STREETFROM"),
        Text(p, "@AdditionalFrom"),
        Text(p, "@STREETTO"),
        Text(p, "@AdditionalTo"),
        Value(p.in("@LatFrom").asDouble()),
        Value(p.in("@LonFrom").asDouble()),
        Value(p.in("@LatTo").asDouble()),
        Value(p.in("@LonTo").asDouble()),
        Text(p, "@ClientPhone"),
        Text(p, "@Comment"),
        Value(p.in("@isKmRate").asBool() ? 1 : 0),
        Value(p.in("@isHourRate").asBool() ? 1 : 0)};
    // One list of names serves both the INSERT and the UPDATE, so the two branches cannot drift
    // apart in which columns they write.
    static const char* kColumns[] = {"StatusId",  "ZembaOrderState", "Publisher",       "Acceptor",
                                     "WriteTime", "AcceptTime",      "PreliminaryTime", "isPredv",
                                     "PRICE",     "PublisherPrice",  "ComissionPrice",  "CarrierType",
                                     "CityId",    "CityIdTo",        "StreetFrom",      "AdditionalFrom",
                                     "StreetTo",  "AdditionalTo",    "LatFrom",         "LonFrom",
                                     "LatTo",     "LonTo",           "ClientPhone",     "Comment",
                                     "isKmRate",  "isHourRate"};
    std::vector<Value> args = values;
    // An order is identified by id and connection together. DATEIN is written by the INSERT branch
    // alone, so an order offered again keeps its original place in the lists sorted by that
    // column, and the UPDATE also leaves its UniKey link untouched.
    if (p.db.query("SELECT RowKey FROM ZembaOrder WHERE OrderId = ? AND ZembaExchange = ?",
                   {orderId, exchange})
            .empty()) {
        std::string names = "OrderId, ZembaExchange, DATEIN";
        for (const char* c : kColumns) names += std::string(", ") + c;
        // The key, connection and arrival time go in front because names starts with those three
        // columns. With the 26 values that makes 29 arguments, and Placeholders is sized from the
        // final vector.
        args.insert(args.begin(), {orderId, exchange, Value(p.now())});
        p.db.exec("INSERT INTO ZembaOrder (" + names + ") VALUES (" + Placeholders(args.size()) + ")", args);
    } else {
        // Grows as "StatusId = ?, ZembaOrderState = ?, ..."; the comma is skipped while the text
        // is still empty.
        std::string set;
        for (const char* c : kColumns) set += (set.empty() ? "" : ", ") + std::string(c) + " = ?";
        // The two keys go last because their placeholders stand in the WHERE clause, after the
        // whole SET list.
        args.push_back(orderId);
        args.push_back(exchange);
        p.db.exec("UPDATE ZembaOrder SET " + set + " WHERE OrderId = ? AND ZembaExchange = ?", args);
    }
    // This must follow the save, because MakeOwnOrder reads the order back from ZembaOrder. A copy
    // is made when the connection is known and not locked, the reported state is 0 and there is no
    // acceptor. An order that arrives already taken, say with acceptor 15, is stored without being
    // shown to our drivers.
    db::Recordset c = ConnectionRow(p, exchange);
    if (!c.empty() && !c["isLockForeignOrders"].asBool() && p.in("@ZembaOrderState").asInt() == 0 &&
        acceptor.isNull())
        MakeOwnOrder(p, orderId, exchange, 0);
}

// The exchange reports an order's state, price, acceptor and car.
void UpdateOrderState(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    const Value state = Int(p, "@ZembaOrderState"), acceptor = GivenInt(p.in("@Acceptor"));
    // Publisher and ClientPhone go through COALESCE, so a report without them keeps the stored
    // values. The other columns are overwritten, and a missing acceptor or car number clears the
    // earlier one. A report about an order not in ZembaOrder changes no row there and creates
    // none.
    p.db.exec(
        "UPDATE ZembaOrder SET PRICE = ?, Acceptor = ?, Publisher = COALESCE(?, Publisher), StatusId = ?, "
        "ClientPhone = COALESCE(?, ClientPhone), TaxiNum = ?, GOV_NUMBER = ?, GOV_NUMBER_Short = ?, "
        "ToCarMin = ?, PublisherPrice = ?, ComissionPrice = ?, ZembaOrderState = ? "
        "WHERE OrderId = ? AND ZembaExchange = ?",
        {Money(p, "@Price"), acceptor, GivenInt(p.in("@Publisher")), Int(p, "@StatusId"),
         TextOrNull(p, "@ClientPhone"), Int(p, "@TaxiNum"), TextOrNull(p, "@GOV_NUMBER"),
         TextOrNull(p, "@GOV_NUMBER_Short"), Int(p, "@ToCarMin"), Money(p, "@PublisherPrice"),
         Money(p, "@ComissionPrice"), state, orderId, exchange});
    // There is no isOwn condition, so the report reaches both our published orders and the copies
    // of partners' orders. The acceptor is written as a number here, while ZembaOrder above gets
    // NULL when none was given.
    p.db.exec(
        "UPDATE base SET ZembaOrderState = ?, ZembaAcceptor = ?, ZembaCar = ?, LASTUPDATE = ? "
        "WHERE ZembaKey = ? AND ZembaExchange = ?",
        {state, Value(acceptor.asInt()), Int(p, "@TaxiNum"), Value(p.now()), orderId, exchange});
}

// A command carried out (or refused as dated ahead) leaves the queue.
void CommandDone(ProcContext& p) {
    // In SQL a NULL never equals a value, so COALESCE is what lets a command queued without a
    // connection be removed by a report with @ZembaExchange = 0. The match is on order, command
    // and connection, not on a row key: if the same command was queued twice, both rows go.
    p.db.exec(
        "DELETE FROM ZembaCommand WHERE COALESCE(OrderId, 0) = ? AND Command = ? AND COALESCE(ZembaExchange, "
        "0) = ?",
        {Int(p, "@OrderId"), Int(p, "@Command"), Int(p, "@ZembaExchange")});
}

// Directories: each connection keeps its own row of a key, whatever another connection
// delivered under the same key.
void UpsertName(ProcContext& p, const std::string& table, const std::string& key, const std::string& name,
                const char* keyParam, const char* nameParam) {
    // ON CONFLICT needs a unique index on ZembaExchange plus the key column of the table. With it,
    // city 7 from connection 1 and city 7 from connection 2 are two rows, and a repeated delivery
    // from one connection just replaces the name. Table and column names are joined into the SQL
    // text, so they must be fixed names as in Body; the values are bound.
    p.db.exec("INSERT INTO " + table + " (" + key + ", " + name +
                  ", ZembaExchange) VALUES (?, ?, ?) ON CONFLICT (" + "ZembaExchange, " + key +
                  ") DO UPDATE SET " + name + " = excluded." + name,
              {Int(p, keyParam), Text(p, nameParam), Int(p, "@ZembaExchange")});
}
// Differs from UpsertName in that a key the connection has not delivered is not added: the UPDATE
// then matches no row. The placeholders stand in another order too, name before key.
void RenameRow(ProcContext& p, const std::string& table, const std::string& key, const std::string& name,
               const char* keyParam, const char* nameParam) {
    p.db.exec("UPDATE " + table + " SET " + name + " = ? WHERE " + key + " = ? AND ZembaExchange = ?",
              {Text(p, nameParam), Int(p, keyParam), Int(p, "@ZembaExchange")});
}
// The taxi service travels in parameters shared with orders: @UniKey holds its ClientId, @Comment
// its name and @ClientPhone its dispatch phone.
void SaveTaxi(ProcContext& p, bool insert) {
    const Value client = Int(p, "@UniKey"), exchange = Int(p, "@ZembaExchange");
    // A plain INSERT or UPDATE, with no switch from one to the other as in UpsertName: the code
    // chosen by the caller must fit whether the row exists. An update of an unknown service
    // changes nothing.
    if (insert)
        p.db.exec(
            "INSERT INTO ZembaTaxi (ClientId, ZembaExchange, TaxiName, DispatchPhone, LastUpdate) VALUES (?, "
            "?, ?, ?, ?)",
            {client, exchange, Text(p, "@Comment"), Text(p, "@ClientPhone"), Value(p.now())});
    else
        p.db.exec(
            "UPDATE ZembaTaxi SET TaxiName = ?, DispatchPhone = ?, LastUpdate = ? WHERE ClientId = ? AND "
            "ZembaExchange = ?",
            {Text(p, "@Comment"), Text(p, "@ClientPhone"), Value(p.now()), client, exchange});
}

void SaveTariff(ProcContext& p) {
    // The order follows the INSERT's column list, not the parameter list's pattern: for the
    // publisher the fixed sum comes before the percent, for the service the percent comes before
    // the fixed sum. Swapping two of them would still run and store wrong tariffs.
    const std::vector<Value> v{Money(p, "@TariffPublisherFixed"),
                               Value(p.in("@TariffPublisherPercent").asDouble()),
                               Money(p, "@TariffPublisherReturnForeit"),
                               Value(p.in("@TariffServicePercent").asDouble()),
                               Money(p, "@TariffServiceFixed"),
                               Money(p, "@TariffServiceReturnForeit"),
                               Value(p.now()),
                               Int(p, "@ZembaExchange"),
                               Int(p, "@Publisher"),
                               Int(p, "@CityId")};
    // One tariff per connection, publisher and city; a later delivery replaces all its sums. The
    // journal joins on the same three columns, so this uniqueness is also what keeps an order to
    // one journal row.
    p.db.exec(
        "INSERT INTO ZembaTariff (TariffPublisherFixed, TariffPublisherPercent, TariffPublisherReturnForeit, "
        "TariffServicePercent, TariffServiceFixed, TariffServiceReturnForeit, LastUpdate, ZembaExchange, "
        "Publisher, CityId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (ZembaExchange, Publisher, "
        "CityId) "
        "DO UPDATE SET TariffPublisherFixed = excluded.TariffPublisherFixed, "
        "TariffPublisherPercent = excluded.TariffPublisherPercent, "
        "TariffPublisherReturnForeit = excluded.TariffPublisherReturnForeit, "
        "TariffServicePercent = excluded.TariffServicePercent, TariffServiceFixed = "
        "excluded.TariffServiceFixed, "
        "TariffServiceReturnForeit = excluded.TariffServiceReturnForeit, LastUpdate = excluded.LastUpdate",
        v);
}

// The state of the exchange order and of our orders made from it.
void SetStates(ProcContext& p, const Value& orderId, const Value& exchange, const Value& state) {
    // Both tables carry the state, and they are changed together so the journal and our order
    // agree. The base update has no isOwn condition: it covers published orders and copies of
    // partners' orders alike. Where no row matches, nothing happens.
    p.db.exec("UPDATE ZembaOrder SET ZembaOrderState = ? WHERE OrderId = ? AND ZembaExchange = ?",
              {state, orderId, exchange});
    p.db.exec("UPDATE base SET ZembaOrderState = ?, LASTUPDATE = ? WHERE ZembaKey = ? AND ZembaExchange = ?",
              {state, Value(p.now()), orderId, exchange});
}

// A partner's order we accepted went back to the exchange: it ends with the connection's
// exit type and state for returned orders.
void ForeignReturned(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    // The states are set before the connection is looked up, so they are recorded even if the
    // connection is unknown and the method stops below.
    SetStates(p, orderId, exchange, Int(p, "@ZembaOrderState"));
    db::Recordset c = ConnectionRow(p, exchange);
    if (c.empty())
        return;
    // The keys are collected before the update and settled after it. isOwn = 0 keeps our own
    // published orders out of both.
    const auto orders =
        OrdersWhere(p, "ZembaKey = ? AND ZembaExchange = ? AND isOwn = 0", {orderId, exchange});
    // A setting that is NULL leaves its column alone: with exit type 12 and no place configured,
    // OrderExitType becomes 12 and ZAKAZPLACE stays. The driver is removed in either case.
    p.db.exec(
        "UPDATE base SET OrderExitType = COALESCE(?, OrderExitType), ZAKAZPLACE = COALESCE(?, ZAKAZPLACE), "
        "Driver = NULL WHERE ZembaKey = ? AND ZembaExchange = ? AND isOwn = 0",
        {KeyOrNull(c["ForeignReturnET"]), KeyOrNull(c["ForeignReturnOS"]), orderId, exchange});
    SettleContractOrders(p, orders);
}

// The exchange refused our acceptance (@Command 0) or did not answer in time (1).
void AcceptFailed(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    SetStates(p, orderId, exchange, Int(p, "@ZembaOrderState"));
    // Without an order of ours there is nothing to close, and the new states alone are the result.
    const Value& order = p.in("@UniKey");
    if (order.isNull() || order.asInt() == 0)
        return;
    db::Recordset c = ConnectionRow(p, exchange);
    // Command 1 picks the timeout exit type; every other value, not just 0, picks the refusal one.
    // With an unknown connection the exit is NULL and the order keeps its present exit type, but
    // it is still closed below.
    const Value exit =
        c.empty() ? Value()
                  : KeyOrNull(c[p.in("@Command").asInt() == 1 ? "ForeignTimeOutET" : "ForeignRejectET"]);
    // Settlement depends on the number of rows changed. If @UniKey names one of our own orders or
    // does not exist, isOwn = 0 matches nothing, and no contract is settled.
    if (p.db.exec("UPDATE base SET OrderExitType = COALESCE(?, OrderExitType), Driver = NULL, ZAKAZPLACE = " +
                      InSql(proc::ZakazPlace::Closed) + " WHERE UniKey = ? AND isOwn = 0",
                  {exit, Value(order.asInt())}) > 0)
        SettleContractOrder(p, order.asInt());
}

// Our order is on the exchange under the exchange's id.
void Published(ProcContext& p) {
    // The row is found by our own key because the exchange key is only now being stored. From here
    // on, state reports find the order by ZembaKey and ZembaExchange, and QueueCommand can name it
    // to the exchange when taking it back.
    p.db.exec(
        "UPDATE base SET ZembaKey = ?, ZembaExchange = ?, ZembaOrderState = ?, LASTUPDATE = ? WHERE UniKey = "
        "?",
        {Int(p, "@OrderId"), Int(p, "@ZembaExchange"), Int(p, "@ZembaOrderState"), Value(p.now()),
         Int(p, "@UniKey")});
}

// Another service took the order: it is no longer on sale, and a partner's order our
// drivers could see ends.
void TakenElsewhere(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    const Value state = Int(p, "@ZembaOrderState");
    p.db.exec(
        "UPDATE ZembaOrder SET ZembaOrderState = ?, StatusId = ? WHERE OrderId = ? AND ZembaExchange = ?",
        {state, Int(p, "@StatusId"), orderId, exchange});
    // The list is taken before the update because its filter reads ZembaOrderState, which the
    // update rewrites. Orders whose state is Accepted are ours already and are left out here and
    // below.
    const auto orders =
        OrdersWhere(p,
                    "ZembaKey = ? AND ZembaExchange = ? AND isOwn = 0 AND ZembaOrderState <> " +
                        InSql(proc::ZembaOrderState::Accepted),
                    {orderId, exchange});
    // The condition repeats the one above and has to stay the same, or the orders settled would
    // differ from the orders ended. @StatusId serves twice: as the exchange order's StatusId and
    // as the place of our copies.
    p.db.exec(
        "UPDATE base SET ZembaOrderState = ?, ZAKAZPLACE = ?, LASTUPDATE = ? "
        "WHERE ZembaKey = ? AND ZembaExchange = ? AND isOwn = 0 AND ZembaOrderState <> " +
            InSql(proc::ZembaOrderState::Accepted),
        {state, Int(p, "@StatusId"), Value(p.now()), orderId, exchange});
    SettleContractOrders(p, orders);
}

// The exchange gave a partner's order to us: our own order is made from it.
void Accepted(ProcContext& p) {
    const Value orderId = Int(p, "@OrderId"), exchange = Int(p, "@ZembaExchange");
    const int state = p.in("@ZembaOrderState").asInt32();
    // Runs first because the update below stores the key it returns. If drivers already had a
    // copy, that row's key comes back with its state renewed; otherwise the order is created now.
    const long long key = MakeOwnOrder(p, orderId, exchange, state);
    // An AcceptTime the exchange already sent is kept, and the present time fills a gap. Writing
    // UniKey links the two rows and takes the order off the side panel. A key of 0 means
    // ZembaOrder has no such order, so this update then matches no row either, and @UniKey is not
    // set below.
    p.db.exec(
        "UPDATE ZembaOrder SET ZembaOrderState = ?, UniKey = ?, AcceptTime = COALESCE(AcceptTime, ?) "
        "WHERE OrderId = ? AND ZembaExchange = ?",
        {Value(state), key ? Value(key) : Value(), Value(p.now()), orderId, exchange});
    if (key)
        p.setOut("@UniKey", Value(key));
}

// A service known through several connections gives one row per ClientId, with the name that sorts
// last if the names differ. ORDER BY 2 sorts by that name.
void TaxiServices(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT ClientId, MAX(TaxiName) AS TaxiName FROM ZembaTaxi GROUP BY ClientId ORDER BY 2"));
}

void Body(ProcContext& p) {
    // R() selects the operation, and each code has one case. A new code needs its case here and an
    // entry in the reads or writes list of the registration at the end; a code with no case ends
    // in unknownCode.
    switch (p.R()) {
        case proc::P_Zemba::Journal:
            Journal(p);
            return;
        case proc::P_Zemba::SaveForeign:
            SaveForeignOrder(p);
            return;
        case proc::P_Zemba::OrderCommand:
            QueueOrderCommand(p);
            return;
        case proc::P_Zemba::TaxiServices:
            TaxiServices(p);
            return;
        case proc::P_Zemba::CarrierTypes:
            CarrierTypes(p);
            return;
        case proc::P_Zemba::TakeBack:
            QueueCommand(p, 1, false);
            return;  // take our order back
        case proc::P_Zemba::OnSale:
            Queue(p);
            return;
        case proc::P_Zemba::OrderState:
            UpdateOrderState(p);
            return;
        case proc::P_Zemba::CommandDone:
            CommandDone(p);
            return;
        case proc::P_Zemba::NewCarrierType:
            UpsertName(p, "ZembaCarrierType", "CarrierType", "CarrierTypeName", "@CarrierType",
                       "@CarrierTypeName");
            return;
        case proc::P_Zemba::RenameCity:
            RenameRow(p, "ZembaCity", "CityId", "CityName", "@CityId", "@CityName");
            return;
        case proc::P_Zemba::NewCity:
            UpsertName(p, "ZembaCity", "CityId", "CityName", "@CityId", "@CityName");
            return;
        case proc::P_Zemba::UpdateTaxi:
            SaveTaxi(p, false);
            return;
        case proc::P_Zemba::NewTaxi:
            SaveTaxi(p, true);
            return;
        case proc::P_Zemba::RenameCarrierType:
            RenameRow(p, "ZembaCarrierType", "CarrierType", "CarrierTypeName", "@CarrierType",
                      "@CarrierTypeName");
            return;
        case proc::P_Zemba::GiveBack:
            QueueCommand(p, 4, false);
            return;  // give a partner's order back
        case proc::P_Zemba::ForeignReturned:
            ForeignReturned(p);
            return;
        case proc::P_Zemba::Publish:
            QueueCommand(p, 5, true);
            return;  // publish our order
        case proc::P_Zemba::AcceptFailed:
            AcceptFailed(p);
            return;
        case proc::P_Zemba::SetStates:
            SetStates(p, Int(p, "@OrderId"), Int(p, "@ZembaExchange"), Int(p, "@ZembaOrderState"));
            return;
        case proc::P_Zemba::SaveTariff:
            SaveTariff(p);
            return;
        case proc::P_Zemba::Published:
            Published(p);
            return;
        case proc::P_Zemba::TakenElsewhere:
            TakenElsewhere(p);
            return;
        case proc::P_Zemba::Accepted:
            Accepted(p);
            return;
        default:
            p.unknownCode();
    }
}

// Every code handled in Body is listed once: the four that return lists under reads, the twenty
// that change tables under writes. Accepted belongs to the second group although it also gives
// back a key in @UniKey.
const db::RegisterProcedure reg{
    {"P_Zemba",
     ListParams({{"@UNIKEY_USER", Type::Int},
                 {"@ZembaExchange", Type::Int},
                 {"@Command", Type::Int},
                 {"@OrderId", Type::Int},
                 {"@StatusId", Type::Int},
                 {"@STREETFROM", Type::Text},
                 {"@STREETTO", Type::Text},
                 {"@AdditionalFrom", Type::Text},
                 {"@AdditionalTo", Type::Text},
                 {"@ClientPhone", Type::Text},
                 {"@CarrierType", Type::Int},
                 {"@CarrierTypeName", Type::Text},
                 {"@Price", Type::Currency},
                 {"@isPredv", Type::Bool},
                 {"@PreliminaryTime", Type::DateTime},
                 {"@AcceptTime", Type::DateTime},
                 {"@WriteTime", Type::DateTime},
                 {"@Comment", Type::Text},
                 {"@Acceptor", Type::Int},
                 {"@Publisher", Type::Int},
                 {"@PublisherPrice", Type::Currency},
                 {"@ComissionPrice", Type::Currency},
                 {"@ZembaOrderState", Type::Int},
                 {"@isKmRate", Type::Bool},
                 {"@isHourRate", Type::Bool},
                 {"@CityId", Type::Int},
                 {"@CityIdTo", Type::Int},
                 {"@CityName", Type::Text},
                 {"@LatFrom", Type::Float},
                 {"@LonFrom", Type::Float},
                 {"@LatTo", Type::Float},
                 {"@LonTo", Type::Float},
                 {"@TaxiNum", Type::Int},
                 {"@GOV_NUMBER", Type::Text},
                 {"@GOV_NUMBER_Short", Type::Text},
                 {"@ToCarMin", Type::Int},
                 {"@TariffPublisherFixed", Type::Currency},
                 {"@TariffPublisherPercent", Type::Float},
                 {"@TariffPublisherReturnForeit", Type::Currency},
                 {"@TariffServicePercent", Type::Float},
                 {"@TariffServiceFixed", Type::Currency},
                 {"@TariffServiceReturnForeit", Type::Currency}}),
     Body,
     db::Codes{
         .reads = {proc::P_Zemba::Journal, proc::P_Zemba::TaxiServices, proc::P_Zemba::CarrierTypes,
                   proc::P_Zemba::OnSale},
         .writes = {
             proc::P_Zemba::SaveForeign,     proc::P_Zemba::OrderCommand,      proc::P_Zemba::TakeBack,
             proc::P_Zemba::OrderState,      proc::P_Zemba::CommandDone,       proc::P_Zemba::NewCarrierType,
             proc::P_Zemba::RenameCity,      proc::P_Zemba::NewCity,           proc::P_Zemba::UpdateTaxi,
             proc::P_Zemba::NewTaxi,         proc::P_Zemba::RenameCarrierType, proc::P_Zemba::GiveBack,
             proc::P_Zemba::ForeignReturned, proc::P_Zemba::Publish,           proc::P_Zemba::AcceptFailed,
             proc::P_Zemba::SetStates,       proc::P_Zemba::SaveTariff,        proc::P_Zemba::Published,
             proc::P_Zemba::TakenElsewhere,  proc::P_Zemba::Accepted}}}};

}  // namespace
}  // namespace dorvik::procedures
