// The order row as the order card writes and reads it: insert, update, the event dates and
// the read of one order. Every write leaves a HISTORY row.
#include <array>
#include <utility>
#include <vector>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/base_up.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/lists.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// A key parameter: NULL for NULL and for 0.
Value Key(const Value& v) {
    // The lists test Driver with IS NULL and IS NOT NULL, so a 0 stored in its place would make an
    // order without a car count as one that has a car.
    return v.isNull() || v.asInt() == 0 ? Value() : Value(v.asInt());
}
// Unlike Key, a 0 stays 0 here, for columns such as ZAKAZPLACE where zero is a value rather than a
// missing reference.
Value Int(const Value& v) {
    return Value(v.asInt());
}
// Stored as 1 or 0 because the list conditions compare such columns with numbers, as in isPredv =
// 1.
Value Flag(const Value& v) {
    return Value(v.asBool() ? 1 : 0);
}
Value Money(const Value& v) {
    return Value(v.asCurrency());
}
// A parameter that holds no date-time becomes NULL; Events relies on that to tell a moment left
// out from one that was given.
Value Date(const Value& v) {
    auto d = v.asOptionalDateTime();
    return d ? Value(*d) : Value();
}
// The hour-pay moments come as plain numbers of days since 1899-12-30 (a date edit's value)
// or as date-times; both are stored as date-times.
Value HourPayDate(const Value& v) {
    // This has to come before the type tests, so that an empty moment stays NULL and is not turned
    // into the base date 1899-12-30.
    if (v.isNull())
        return Value();
    if (v.type() == Type::Int || v.type() == Type::Float || v.type() == Type::Currency) {
        const double days = v.asDouble();
        // The cast cuts towards zero, so half a second is added away from zero first to round to
        // the nearest second. For example, 1.25 days gives 108000 seconds, which is 1899-12-31
        // 06:00, and -0.25 gives -21600, which is 1899-12-29 18:00. Without the rounding, a
        // fraction that a double holds slightly low would lose a second.
        const auto secs = static_cast<std::int64_t>(days * 86400.0 + (days >= 0 ? 0.5 : -0.5));
        return Value(db::DateTime{db::DateTime::FromCivil(1899, 12, 30).secs + secs});
    }
    return Date(v);
}

// The text the drivers' server shows a driver for the trip.
std::string FullTrace(const ProcContext& p) {
    // Joins one end of the trip; the comma appears only when there is a house, so "Lenina" and "5"
    // give "Lenina, 5" while a street alone stays as it is.
    auto end = [](const std::string& street, const std::string& house) {
        return house.empty() ? street : street + ", " + house;
    };
    std::string s = end(p.in("@STREETFROM").asText(), p.in("@HOUSEFROM").asText());
    const std::string to = end(p.in("@STREETTO").asText(), p.in("@HOUSETO").asText());
    // An order without a destination shows the pickup alone, with no dangling dash; with one it
    // reads like "Lenina, 5 - Mira, 10".
    if (!to.empty())
        s += " - " + to;
    return s;
}

// Columns written by both the insert and the update, with the parameter each one takes.
struct Column {
    // Goes into the SQL text as it is, since a column name cannot be a bound parameter; it
    // therefore has to be a literal from the table below and not input.
    const char* column;
    // A plain function pointer, so the lambdas in the table can capture nothing and take whatever
    // they need from p.
    Value (*value)(const ProcContext&);
};
// The expression sees the call's context as p. The explicit Value return type gives every lambda
// the same signature, which the function pointer in Column needs. A comma in the expression has to
// sit inside parentheses, or the preprocessor takes it for another macro argument.
#define COL(c, expr)                                          \
    Column {                                                  \
        c, [](const ProcContext& p) -> Value { return expr; } \
    }
// Insert and Update both walk this table, so a column added here is written by both, and its
// parameter has to be declared in the registration at the end. A parameter the caller leaves out
// is not skipped: its converted value overwrites what the row held. OrderSrc is kept out because
// only Insert sets it, so that an update leaves the order's source alone.
const std::array kColumns{
    COL("OTKAZCLIENTA", Int(p.in("@OtkazClienta"))),
    COL("StreetFrom", Value(p.in("@STREETFROM").asText())),
    COL("StreetTo", Value(p.in("@STREETTO").asText())),
    COL("ZoneFrom", Key(p.in("@ZoneFrom"))),
    COL("ZoneTo", Key(p.in("@ZoneTo"))),
    COL("GeoRegionTo", Key(p.in("@GeoTo"))),
    COL("GeoRegion", Key(p.in("@GeoFrom"))),
    COL("PREDV_DATETIME", Date(p.in("@PREDV_DATETIME"))),
    COL("HouseFrom", Value(p.in("@HOUSEFROM").asText())),
    COL("HouseTo", Value(p.in("@HOUSETO").asText())),
    COL("Price", Money(p.in("@PRICE"))),
    COL("Phone", Value(p.in("@ClientTel").asText())),
    COL("PhoneKey", Key(p.in("@PhoneKey"))),
    COL("TAXINUM", Int(p.in("@TAXINUM"))),
    COL("Driver", Key(p.in("@Driver"))),
    COL("TIMETOCLIENT", Value(std::max<std::int64_t>(0, p.in("@TIMETOCLIENT").asInt()))),
    COL("PLACE", Value(p.in("@PLACE").asText())),
    COL("OTHER", Value(p.in("@OTHER").asText())),
    COL("PREDV_MIN", Int(p.in("@PREDV_MIN"))),
    COL("ZAKAZPLACE", Int(p.in("@ZakazPlace"))),
    COL("V_OPERATOR", Int(p.in("@V_OPERATOR"))),
    COL("V_RADIST", Int(p.in("@V_RADIST"))),
    COL("vip", Key(p.in("@vip"))),
    COL("ZAKAZ_TYPE", Int(p.in("@ZAKAZ_TYPE"))),
    COL("hourpay", Value(p.in("@hourpay").asInt() ? 1 : 0)),
    COL("CloseOrderInFlight", Int(p.in("@CloseOrderInFlight"))),
    COL("KmBeginHourPay", Value(p.in("@KmBeginHourPay").asDouble())),
    COL("KmEndHourPay", Value(p.in("@KmEndHourPay").asDouble())),
    COL("GetAddSum", Money(p.in("@GetAddSum"))),
    COL("DateBeginHourPay", HourPayDate(p.in("@DateBeginHourPay"))),
    COL("DateEndHourPay", HourPayDate(p.in("@DateEndHourPay"))),
    COL("ModuleType", Int(p.in("@ModuleType"))),
    COL("isPredv", Flag(p.in("@isPredv"))),
    COL("isAutoFineEnabled", Flag(p.in("@isAutoFineEnabled"))),
    COL("DiscountVIPKey", Key(p.in("@DiscountVIPKey"))),
    COL("DiscountPhoneKey", Key(p.in("@DiscountPhoneKey"))),
    COL("isDiscount", Flag(p.in("@isDiscount"))),
    COL("PriceFull", Money(p.in("@PriceFull"))),
    COL("isKmEnabled", Flag(p.in("@isKmEnabled"))),
    COL("HourPayType", Int(p.in("@HourPayType"))),
    COL("isComplexEnabled", Flag(p.in("@isComplexEnabled"))),
    COL("Rate", Key(p.in("@Rate"))),
    COL("isClearing", Flag(p.in("@isClearing"))),
    COL("isTaximeter", Flag(p.in("@isTaximeter"))),
    COL("isAddMinPrice", Flag(p.in("@isAddMinPrice"))),
    COL("LPSrc", Key(p.in("@LPSrc"))),
    COL("Card", Key(p.in("@Card"))),
    COL("StreetFromKey", Key(p.in("@StreetFromKey"))),
    // The drivers' server reads coordinates as numbers: "not set" is stored as 0.
    COL("LonFrom", Value(p.in("@LonFrom").asDouble())),
    COL("LatFrom", Value(p.in("@LatFrom").asDouble())),
    COL("LonTo", Value(p.in("@LonTo").asDouble())),
    COL("LatTo", Value(p.in("@LatTo").asDouble())),
    COL("PreCalculatedPrice", Money(p.in("@PreCalculatedPrice"))),
    COL("FullTrace", Value(FullTrace(p))),
};
#undef COL

// The moment a pre-order falls due: its pickup time less its lead time.
Value PredvDue(const ProcContext& p) {
    auto at = p.in("@PREDV_DATETIME").asOptionalDateTime();
    // The date alone does not make a pre-order: with @isPredv off the due moment is NULL, even
    // though PREDV_DATETIME itself is still stored from the table.
    if (!at || !p.in("@isPredv").asBool())
        return Value();
    // The lead time is in minutes and secs in seconds: a pickup at 18:00 with 30 minutes falls due
    // at 18:00 less 1800 seconds, which is 17:30.
    return Value(db::DateTime{at->secs - p.in("@PREDV_MIN").asInt() * 60});
}

// The client's name is copied into the order as VIPFIO, and the lists show that copy without
// joining VIP. A later change of the name in VIP reaches an order only when the order is saved
// again.
std::string VIPName(ProcContext& p) {
    const Value vip = Key(p.in("@vip"));
    if (vip.isNull())
        return {};
    db::Recordset r = p.db.query("SELECT FIO FROM VIP WHERE UniKey = ?", {vip});
    // A key with no row in VIP is not an error; the order is stored with an empty name.
    return r.empty() ? std::string() : r["FIO"].asText();
}

// Takes the state and the driver from the call's parameters, not from the row, so it describes
// what the caller has just written. driverChanged ends up in isSetDriverManual.
void AddHistory(ProcContext& p, std::int64_t order, const std::string& action, bool driverChanged) {
    const std::int64_t state = p.in("@ZakazPlace").asInt();
    db::Recordset s = p.db.query("SELECT PLACE_NAME FROM ZAKAZ_PLACE WHERE ZPLACE = ?", {Value(state)});
    std::string name = action;
    // The state's name is added only when the lookup finds one, giving "action: state"; an unknown
    // state leaves the bare action, while its number is still kept in ActionKey.
    if (!s.empty() && !s["PLACE_NAME"].asText().empty())
        name += ": " + s["PLACE_NAME"].asText();
    p.db.exec(
        "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey, Driver, "
        "isSetDriverManual) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Value(order), Value(state), Value(name), Value(p.now()), Key(p.in("@CurrentUserUniKey")),
         Key(p.in("@Driver")), Value(driverChanged ? 1 : 0)});
}

void Insert(ProcContext& p) {
    std::string cols, marks;
    std::vector<Value> args;
    // Names, marks and arguments grow together in one pass, which keeps the nth mark matched to
    // the nth argument whatever the order of the table.
    for (const Column& c : kColumns) {
        cols += std::string(c.column) + ", ";
        marks += "?, ";
        args.push_back(c.value(p));
    }
    // Nine more columns: the first seven take the marks and arguments added below, in this same
    // order, and the last two take the constants 1 and 4 written into the marks. A column added
    // here needs its mark and its argument at the same position.
    cols += "OrderSrc, PREDV, VIPFIO, DateIn, LASTUPDATE, UserCreate, UserUpdate, isOwn, ZembaOrderState";
    marks += "?, ?, ?, ?, ?, ?, ?, 1, 4";
    // Read once, so that DateIn and LASTUPDATE of a new order are exactly equal.
    const Value now(p.now());
    const Value user = Key(p.in("@CurrentUserUniKey"));
    args.insert(args.end(), {Key(p.in("@OrderSrc")), PredvDue(p), Value(VIPName(p)), now, now, user, user});
    db::Recordset r =
        p.db.query("INSERT INTO base (" + cols + ") VALUES (" + marks + ") RETURNING UniKey", args);
    // RETURNING hands back the key in the same statement; the history row and the settlement below
    // both need it.
    const std::int64_t key = r["UniKey"].asInt();
    p.setOut("@UniKey", Value(key));
    // There is no earlier driver to compare with, so a new order that already carries a driver
    // counts as one whose driver was set.
    AddHistory(p, key, "Новый заказ", !Key(p.in("@Driver")).isNull());
    SettleContractOrder(p, key);
}

void Update(ProcContext& p) {
    const std::int64_t key = p.in("@UniKey").asInt();
    // Read before the UPDATE because the driver comparison further down needs the old value, which
    // the UPDATE overwrites.
    db::Recordset cur = p.db.query(
        "SELECT " + LiveLockColumn(p, "base") + " AS LOCKBAS, LockUser, Driver FROM base WHERE UniKey = ?",
        {Value(key)});
    if (cur.empty())
        throw db::DbError("Заказ №" + std::to_string(key) + " не найден");
    const std::int64_t user = p.in("@CurrentUserUniKey").asInt();
    // Only somebody else's live lock stops the save; the user who holds the lock, normally through
    // the open card, passes. The check comes before anything is written, so a refused save leaves
    // no trace in the order or in HISTORY.
    if (cur["LOCKBAS"].asInt() > 0 && cur["LockUser"].asInt() != user)
        throw db::DbError("Заказ №" + std::to_string(key) + " открыт другим сотрудником");
    std::string set;
    std::vector<Value> args;
    // Each column is followed by a comma, which is why the fixed part appended after the loop has
    // to be there to end the SET list correctly.
    for (const Column& c : kColumns) {
        set += std::string(c.column) + " = ?, ";
        args.push_back(c.value(p));
    }
    set += "PREDV = ?, VIPFIO = ?, LASTUPDATE = ?, UserUpdate = ?";
    // The key comes last because its mark is in the WHERE clause, after all those of the SET list.
    // DateIn and UserCreate are not among the columns, so the order keeps its creation data.
    args.insert(args.end(), {PredvDue(p), Value(VIPName(p)), Value(p.now()), Key(Value(user)), Value(key)});
    p.db.exec("UPDATE base SET " + set + " WHERE UniKey = ?", args);
    const bool driverChanged = cur["Driver"].asInt() != p.in("@Driver").asInt();
    // Taking the driver off an order is a change too, but it is not marked as a driver being set:
    // going from 7 to 0 gives a flag of 0, going from 7 to 9 gives 1.
    AddHistory(p, key, "Изменение заказа", driverChanged && p.in("@Driver").asInt() > 0);
    // Comes after the UPDATE and its history row, the same order of steps as in Insert.
    SettleContractOrder(p, key);
}

// The three event moments; one left out keeps what the row holds.
void Events(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    // Each name serves twice, as the column and, with "@" in front, as the parameter, so the two
    // have to stay spelled alike.
    for (const char* name : {"DateBegin", "DateTaxiWait", "DateTaxiGo"}) {
        const Value v = Date(p.in(std::string("@") + name));
        // One statement per moment given, so the others are untouched. It also means that a moment
        // once set cannot be cleared through this code, since NULL reads as left out.
        if (!v.isNull())
            p.db.exec(std::string("UPDATE base SET ") + name + " = ? WHERE UniKey = ?", {v, key});
    }
}

// The call sign of the order's driver: a row taken before takes recorded it shows the
// driver's own, so that a card saved over it keeps the driver.
constexpr const char* kCallSign =
    "CASE WHEN COALESCE(B.TAXINUM, 0) = 0 AND B.Driver IS NOT NULL THEN COALESCE(D.TaxiNum, 0) ELSE "
    "B.TAXINUM "
    "END";

void Read(ProcContext& p) {
    // Many aliases repeat the names of the parameters that Update takes, such as GeoRegion AS
    // GeoFrom. The joins are LEFT, so an order without a driver or a card still comes back, with
    // those columns NULL. LockUser is given only while the lock is held, so the reader does not
    // see the holder of a dead lock. An unknown key gives an empty result.
    p.setResult(p.db.query(
        "SELECT B.UniKey, B.OrderSrc, B.LPSrc, ZP.PLACE_NAME, B.PIN, B.Contract, B.ZembaKey, "
        "B.ZembaOrderState, "
        "B.isOwn, B.OTKAZCLIENTA AS OtkazClienta, B.vip, B.StreetFrom AS STREETFROM, B.StreetFromKey, "
        "B.StreetTo AS STREETTO, B.ZoneFrom AS ZONEFROM, B.GeoRegion AS GeoFrom, B.ZoneTo AS ZONETO, "
        "B.GeoRegionTo AS GeoTo, B.LatFrom, B.LonFrom, B.LatTo, B.LonTo, B.PREDV_DATETIME, B.Price AS PRICE, "
        "B.ClearingPrice, B.TIMETOCLIENT, B.PREDV_MIN, B.PLACE, B.OTHER, " +
            std::string(kCallSign) +
            " AS TAXINUM, B.HouseFrom AS "
            "HOUSEFROM, "
            "B.HouseTo AS HOUSETO, B.ZAKAZPLACE AS ZakazPlace, B.V_OPERATOR, B.V_RADIST, B.DateBegin, "
            "B.DateTaxiWait, "
            "B.DateTaxiGo, B.DateIn, B.LASTUPDATE, B.ZAKAZ_TYPE, B.DateBeginHourPay, B.DateEndHourPay, "
            "B.KmBeginHourPay, B.KmEndHourPay, B.isKmEnabled, B.HourPayType, B.isComplexEnabled, "
            "B.isAddMinPrice, "
            "B.Driver AS DRIVER, D.GOV_NUMBER, D.CarType AS DriverCarType, "
            "TRIM(COALESCE(D.FA, '') || ' ' || COALESCE(D.IM, '') || ' ' || COALESCE(D.OT, '')) AS "
            "DriverFIO, "
            "B.GetAddSum, B.isPredv, B.isAutoFineEnabled, B.PriceFull, B.Rate, B.isClearing, B.Debt, "
            "B.hourpay, "
            "B.isTaximeter, B.PhoneKey, B.Phone AS CLIENTTEL, B.isDiscount, B.ModuleType, "
            "B.PreCalculatedPrice, "
            "B.Card, C.Discount, C.ActiveBalance, C.CardNumber, B.CardSum, B.DiscountVIPKey, "
            "B.DiscountPhoneKey, "
            "B.CloseOrderInFlight, " +
            LiveLockColumn(p, "B") + " AS LOCKBAS, CASE WHEN " + HeldLockSql(p, "B") +
            " THEN B.LockUser END AS LockUser "
            "FROM base B LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = B.ZAKAZPLACE "
            "LEFT JOIN DRIVERS D ON D.UniKey = B.Driver LEFT JOIN Cards C ON C.UniKey = B.Card WHERE "
            "B.UniKey = "
            "?",
        {Value(p.in("@UniKey").asInt())}));
}

// ---- the consoles' lists and the copy ----

// The states condition a console sends: " IN (1,2,...)" or "<100". It is appended to the
// query, so anything else is refused rather than run.
std::string StatesCondition(const Value& v) {
    // NULL means no restriction by state. A text that is merely blank is not the same: it matches
    // neither form below and is refused.
    if (v.isNull())
        return {};
    const std::string s = v.asText();
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    // Reads an optional minus and digits, moving i past them. It fails when nothing was read and
    // when the minus stands alone, so "-1" passes while "" and "-" do not.
    auto number = [&] {
        const std::size_t from = i;
        if (i < s.size() && s[i] == '-')
            ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from && !(i == from + 1 && s[from] == '-');
    };
    blanks();
    bool ok = false;
    // Accepts the word in capitals or in small letters, not mixed. i is at most the text's length
    // after the blanks, so compare cannot throw on a short text.
    if (s.compare(i, 2, "IN") == 0 || s.compare(i, 2, "in") == 0) {
        i += 2;
        blanks();
        if (i < s.size() && s[i] == '(') {
            ++i;
            // The loop condition also steps over the comma, and i is above zero there, so ++i
            // never ends the loop by itself. In "(1,2)" it reads 1, passes the comma, reads 2 and
            // stops at the bracket; in "(1,)" the number after the comma is missing and ok turns
            // false. An empty list fails on the first round.
            do {
                blanks();
                ok = number();
                blanks();
            } while (ok && i < s.size() && s[i] == ',' && ++i);
            ok = ok && i < s.size() && s[i] == ')';
            // Steps past the bracket so that the final check can compare i with the length; if
            // there was no bracket, ok is already false and the text is refused anyway.
            ++i;
        }
    } else if (i < s.size() && (s[i] == '<' || s[i] == '>' || s[i] == '=')) {
        ++i;
        // A second sign makes the two-character comparisons, such as "<=", ">=" and "<>".
        if (i < s.size() && (s[i] == '=' || s[i] == '>'))
            ++i;
        blanks();
        ok = number();
    }
    blanks();
    // The whole text has to be used up. With "<100 OR 1=1" the number is read correctly, but i
    // stops at the "O", short of the end, and the call throws.
    if (!ok || i != s.size())
        throw db::DbError("base_up: invalid @zakazplaceS");
    // The text itself is appended, not a rebuilt one, which is acceptable only because every
    // character of it has been matched above.
    return " AND bbb.ZAKAZPLACE " + s;
}

// Columns of the consoles' lists: what the consoles read, the designed grid columns and
// what the painting needs. Partner exchange keys that are not set read NULL.
constexpr const char* kListSelect =
    "SELECT bbb.UniKey AS UNIKEY, bbb.ZAKAZPLACE AS ZAKAZPLACE, @CALLSIGN AS TAXINUM, bbb.StreetFrom AS "
    "STREETFROM, "
    "bbb.HouseFrom AS HOUSEFROM, bbb.StreetTo AS STREETTO, bbb.HouseTo AS HOUSETO, bbb.Phone AS CLIENTTEL, "
    "bbb.PhoneKey AS PhoneKey, bbb.Driver AS Driver, bbb.isOwn AS isOwn, NULLIF(bbb.ZembaKey, 0) AS "
    "Zembakey, "
    "NULLIF(bbb.ZembaAcceptor, 0) AS ZembaAcceptor, bbb.ZembaOrderState AS ZembaOrderState, "
    "NULLIF(bbb.ZembaExchange, 0) AS ZembaExchange, "
    "(SELECT zt.DispatchPhone FROM ZembaTaxi zt WHERE zt.ClientId = bbb.ZembaAcceptor "
    "AND zt.ZembaExchange = bbb.ZembaExchange LIMIT 1) AS DispatchPhone, "
    "bbb.DateIn AS DATEIN, bbb.DateBegin AS DateBegin, bbb.ModuleType AS ModuleType, zp.PLACE_NAME AS "
    "PLACE_NAME, "
    "zp.ImageIndex AS ImageIndex, bbb.Price AS PRICE, bbb.TIMETOCLIENT AS TIMETOCLIENT, "
    "bbb.TimeToClientUpdate AS TimeToClientUpdate, bbb.PLACE AS PLACE, bbb.hourpay AS hourpay, bbb.vip AS "
    "vip, "
    "bbb.VIPFIO AS VIPFIO, bbb.Contract AS Contract, @LIVELOCK, "
    "bbb.isDiscount AS isDiscount, bbb.isClearing AS isClearing, bbb.isPredv AS isPredv, "
    "bbb.PREDV_DATETIME AS PREDV_DATETIME, bbb.PREDV_MIN AS PREDV_MIN, bbb.V_OPERATOR AS V_OPERATOR, "
    "bbb.V_RADIST AS V_RADIST, bbb.ZAKAZ_TYPE AS ZAKAZ_TYPE, ztp.ZAKAZ_TYPE AS ZakazTypeName, "
    "ztp.CellColor AS CarTypeCellColor, ztp.TC_image_index AS TC_image_index, bbb.OTHER AS OTHER, "
    "bbb.OrderSrc AS OrderSrc, bbb.LPSrc AS LPSrc, bbb.UserCreate AS UserCreate, "
    "TRIM(COALESCE(DRV.FA, '') || ' ' || COALESCE(DRV.IM, '')) AS DriverFIO, DRV.GOV_NUMBER AS GOV_NUMBER "
    // GeoFrom is the name the search conditions give the order's own region.
    "FROM (SELECT base.*, base.GeoRegion AS GeoFrom FROM base) bbb "
    "LEFT JOIN DRIVERS DRV ON DRV.UniKey = bbb.Driver "
    "LEFT JOIN ZAKAZ_PLACE zp ON zp.ZPLACE = bbb.ZAKAZPLACE "
    "LEFT JOIN ZAKAZ_TYPE ztp ON ztp.UniKey = bbb.ZAKAZ_TYPE WHERE 1 = 1";

// The lists' call sign: an order taken before takes recorded one shows its driver's.
constexpr const char* kListCallSign =
    "(CASE WHEN COALESCE(bbb.TAXINUM, 0) = 0 AND bbb.Driver IS NOT NULL THEN COALESCE(DRV.TaxiNum, 0) ELSE "
    "bbb.TAXINUM END)";

// The lists' query: a lock whose session is gone is no lock there either, so the order
// shows unlocked and opens.
std::string ListSelect(const ProcContext& p) {
    // The template ends in WHERE 1 = 1, so callers can append any number of " AND ..." conditions,
    // or none.
    std::string sql = kListSelect;
    auto put = [&sql](std::string_view mark, const std::string& text) {
        // Replaces the first occurrence only, and each mark stands in the template once. A mark
        // that is not found makes replace throw std::out_of_range, so renaming one means changing
        // both places.
        sql.replace(sql.find(mark), mark.size(), text);
    };
    // Fills in two columns at once, LOCKBAS and LockUser; the alias given to the lock helpers has
    // to be bbb, the name of the orders in the template.
    put("@LIVELOCK", LiveLockColumn(p, "bbb") + " AS LOCKBAS, CASE WHEN " + HeldLockSql(p, "bbb") +
                         " THEN bbb.LockUser END AS LockUser");
    // The template already has AS TAXINUM behind this mark, so the expression goes in without an
    // alias.
    put("@CALLSIGN", kListCallSign);
    return sql;
}

// The call-sign filter: NULL every order, 0 without a driver, -1 with one, -2
// pre-orders, above 0 that call sign's.
void TaxiNumCondition(const Value& v, std::string& sql, std::vector<Value>& args) {
    // Adds to sql and args together; conditions built this way have to be appended in step, since
    // marks are matched to arguments by position.
    if (v.isNull())
        return;
    const std::int64_t n = v.asInt();
    // Pre-orders are left out here as well, so a pre-order still waiting for its car appears under
    // -2 and not under 0.
    if (n == 0)
        sql += " AND bbb.Driver IS NULL AND bbb.isPredv = 0";
    else if (n == -1)
        sql += " AND bbb.Driver IS NOT NULL";
    else if (n == -2)
        sql += " AND bbb.isPredv = 1";
    else {
        // Compares the same expression the list displays, not the bare column: an order with
        // TAXINUM 0 whose driver has call sign 25 is found under 25, just as it is shown.
        sql += std::string(" AND ") + kListCallSign + " = ?";
        args.emplace_back(n);
    }
}

// The order source: 1 telephone, 2 SMS, 3 web, 4 from the street, 5 taken from the
// exchange (also a partner's order whatever its source).
void SourceCondition(const Value& v, std::string& sql, std::vector<Value>& args) {
    if (v.isNull())
        return;
    // The brackets keep the OR from cutting through the AND chain around it. Both forms hold
    // exactly one mark, so the argument added below fits either.
    sql += v.asInt() == 5 ? " AND (bbb.ModuleType = ? OR bbb.isOwn = 0)" : " AND bbb.ModuleType = ?";
    args.emplace_back(v.asInt());
}

void Consoles(ProcContext& p) {
    std::string sql = ListSelect(p);
    std::vector<Value> args;
    sql += StatesCondition(p.in("@zakazplaceS"));
    if (!p.in("@LOCKBAS").isNull()) {
        // Orders without a live lock, or those with one of that mark.
        if (p.in("@LOCKBAS").asInt() == 0) {
            // Uses the lock test rather than LOCKBAS = 0, because a row may still carry the mark
            // of a session that is gone and has to count as unlocked.
            sql += " AND NOT " + HeldLockSql(p, "bbb");
        } else {
            sql += " AND " + HeldLockSql(p, "bbb") + " AND bbb.LOCKBAS = ?";
            args.emplace_back(p.in("@LOCKBAS").asInt());
        }
    }
    const Value& user = p.in("@CurrentUserUniKey");
    // This view takes precedence: when it is on, the hand-back rule in the other branch is not
    // applied at all.
    if (p.in("@RadistView").asInt() == 1) {
        // The radio dispatcher's waiting orders: no car yet; optionally one operator's.
        sql += " AND bbb.Driver IS NULL";
        // Without a user, or with 0, the waiting orders of all operators are listed.
        if (!user.isNull() && user.asInt() > 0) {
            sql += " AND bbb.UserCreate = ?";
            args.emplace_back(user.asInt());
        }
    } else if (p.in("@RadistToOperatorParam").asBool() && !user.isNull()) {
        // Orders the radio dispatcher hands back reach only the operator who took them.
        sql += " AND (bbb.ZAKAZPLACE <> " + InSql(proc::ZakazPlace::ToOperator) + " OR bbb.UserCreate = ?)";
        // The condition hides only orders in the ToOperator state that another user created;
        // orders in other states pass whoever created them.
        args.emplace_back(user.asInt());
    }
    // The range includes @Date1 and excludes @Date2, so midnight to the next midnight covers one
    // whole day and neighbouring ranges share no order. Either end may be left out.
    if (auto d = p.in("@Date1").asOptionalDateTime()) {
        sql += " AND bbb.DateIn >= ?";
        args.emplace_back(*d);
    }
    if (auto d = p.in("@Date2").asOptionalDateTime()) {
        sql += " AND bbb.DateIn < ?";
        args.emplace_back(*d);
    }
    // The column names come from these fixed pairs and go into the SQL text; the text searched for
    // is always bound.
    for (const auto& [param, column] :
         {std::pair{"@STREETFROM", "bbb.StreetFrom"}, std::pair{"@STREETTO", "bbb.StreetTo"},
          std::pair{"@CLIENTTEL", "bbb.Phone"}}) {
        const std::string text = p.in(param).asText();
        if (text.empty())
            continue;
        sql += std::string(" AND ulower(") + column + ") LIKE ulower(?)";
        // Matches anywhere in the column. A percent sign or underscore typed by the user works as
        // a LIKE wildcard.
        args.emplace_back("%" + text + "%");
    }
    TaxiNumCondition(p.in("@TAXINUM"), sql, args);
    SourceCondition(p.in("@ModuleType"), sql, args);
    // The key breaks ties between orders with the same DateIn, so their sequence does not vary
    // from one refresh to the next.
    SelectList(p, sql, "bbb.DateIn DESC, bbb.UniKey DESC", args);
}

// The radio console's orders that cars are carrying out.
void InProgress(ProcContext& p) {
    // A driver is required from the start, so the call-sign filter value 0, which asks for orders
    // without one, gives an empty list here. The date, address and lock filters of Consoles are
    // not applied.
    std::string sql = ListSelect(p) + " AND bbb.Driver IS NOT NULL";
    std::vector<Value> args;
    sql += StatesCondition(p.in("@zakazplaceS"));
    TaxiNumCondition(p.in("@TAXINUM"), sql, args);
    SelectList(p, sql, "bbb.DateIn DESC, bbb.UniKey DESC", args);
}

// A new order from an existing one: the same client, addresses, tariff and terms, taken
// as a new search without a car; @UniKey gives the new key (0 when the order is gone).
void Copy(ProcContext& p) {
    // Used both as the INSERT list and as the SELECT list, which keeps the two in the same order.
    // Columns missing from it, such as Driver, TAXINUM, PREDV_DATETIME and DateBegin, are not
    // carried over and get the table's defaults unless the statement below sets them.
    static constexpr const char* kCopied =
        "ModuleType, ZAKAZ_TYPE, ZoneFrom, ZoneTo, GeoRegion, GeoRegionTo, hourpay, isKmEnabled, isClearing, "
        "Rate, "
        "TIMETOCLIENT, Phone, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, PriceFull, FullTrace, PLACE, "
        "VIPFIO, "
        "OrgName, isComplexEnabled, isTaximeter, isDiscount, LatFrom, LonFrom, LatTo, LonTo, LPSrc, Card, "
        "OrderSrc, "
        "Contract, vip, StreetFromKey, OTHER, GetAddSum, isAutoFineEnabled, PhoneKey, PreCalculatedPrice, "
        "HourPayType, isAddMinPrice, DiscountVIPKey, DiscountPhoneKey, ZembaCarrierType, ZembaCityFrom, "
        "ZembaCityTo";
    const Value from(p.in("@UniKey").asInt());
    const Value user = Key(p.in("@CurrentUserUniKey"));
    const Value now(p.now());
    // Reads and inserts in one statement: a missing source order selects no row, so nothing is
    // inserted and RETURNING gives nothing. The four marks after the constant 1 are the two dates
    // and the two users; the fifth is the source key.
    db::Recordset r =
        p.db.query(std::string("INSERT INTO base (") + kCopied +
                       ", ZAKAZPLACE, DateIn, LASTUPDATE, UserCreate, UserUpdate, isOwn) SELECT " + kCopied +
                       ", 1, ?, ?, ?, ?, 1 FROM base WHERE UniKey = ? RETURNING UniKey",
                   {now, now, user, user, from});
    // Leaves before the history insert, since there is no new order to attach a row to.
    if (r.empty()) {
        p.setOut("@UniKey", Value(0));
        return;
    }
    const std::int64_t key = r["UniKey"].asInt();
    // ActionKey 1 is the state the copy has just been given in ZAKAZPLACE. The row belongs to the
    // new order and its text names the source, so a copy of order 120 can be traced back to it.
    p.db.exec(
        "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey) VALUES (?, 1, ?, ?, ?)",
        {Value(key), Value("Копия заказа №" + std::to_string(from.asInt())), now, user});
    p.setOut("@UniKey", Value(key));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::base_up::Consoles:
            Consoles(p);
            return;
        case proc::base_up::Update:
            Update(p);
            return;
        case proc::base_up::Insert:
            Insert(p);
            return;
        case proc::base_up::Read:
            Read(p);
            return;
        case proc::base_up::InProgress:
            InProgress(p);
            return;
        case proc::base_up::Copy:
            Copy(p);
            return;
        case proc::base_up::Events:
            Events(p);
            return;
        // A code without a case of its own is reported through the context instead of quietly
        // doing nothing.
        default:
            p.unknownCode();
    }
}

// All codes share this one parameter list, and each reads only what it needs. @UniKey is InOut
// because Insert and Copy return the new key in it. Codes sorts the operations into those that
// only select and those that change rows, so a new case in Body has to be entered on the side that
// matches what it does.
const db::RegisterProcedure reg{
    {"base_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@OtkazClienta", Type::Int},
      {"@STREETFROM", Type::Text},
      {"@STREETTO", Type::Text},
      {"@ZoneFrom", Type::Int},
      {"@ZoneTo", Type::Int},
      {"@GeoTo", Type::Int},
      {"@GeoFrom", Type::Int},
      {"@PREDV_DATETIME", Type::DateTime},
      {"@HOUSEFROM", Type::Text},
      {"@HOUSETO", Type::Text},
      {"@PRICE", Type::Currency},
      {"@ClientTel", Type::Text},
      {"@PhoneKey", Type::Int},
      {"@TAXINUM", Type::Int},
      {"@Driver", Type::Int},
      {"@TIMETOCLIENT", Type::Int},
      {"@PLACE", Type::Text},
      {"@OTHER", Type::Text},
      {"@PREDV_MIN", Type::Int},
      {"@ZakazPlace", Type::Int},
      {"@V_OPERATOR", Type::Int},
      {"@V_RADIST", Type::Int},
      {"@vip", Type::Int},
      {"@ZAKAZ_TYPE", Type::Int},
      {"@hourpay", Type::Int},
      {"@CloseOrderInFlight", Type::Int},
      {"@KmBeginHourPay", Type::Float},
      {"@KmEndHourPay", Type::Float},
      {"@GetAddSum", Type::Currency},
      {"@DateBeginHourPay", Type::DateTime},
      {"@DateEndHourPay", Type::DateTime},
      {"@ModuleType", Type::Int},
      {"@isPredv", Type::Bool},
      {"@isAutoFineEnabled", Type::Bool},
      {"@DiscountVIPKey", Type::Int},
      {"@DiscountPhoneKey", Type::Int},
      {"@isDiscount", Type::Bool},
      {"@PriceFull", Type::Currency},
      {"@isKmEnabled", Type::Bool},
      {"@HourPayType", Type::Int},
      {"@isComplexEnabled", Type::Bool},
      {"@Rate", Type::Int},
      {"@isClearing", Type::Bool},
      {"@isTaximeter", Type::Bool},
      {"@isAddMinPrice", Type::Bool},
      {"@OrderSrc", Type::Int},
      {"@LPSrc", Type::Int},
      {"@Card", Type::Int},
      {"@StreetFromKey", Type::Int},
      {"@LonFrom", Type::Float},
      {"@LatFrom", Type::Float},
      {"@LonTo", Type::Float},
      {"@LatTo", Type::Float},
      {"@CurrentUserUniKey", Type::Int},
      {"@PreCalculatedPrice", Type::Currency},
      {"@DateBegin", Type::DateTime},
      {"@DateTaxiWait", Type::DateTime},
      {"@DateTaxiGo", Type::DateTime},
      {"@zakazplaceS", Type::Text},
      {"@LOCKBAS", Type::Int},
      {"@RadistToOperatorParam", Type::Bool},
      {"@RadistView", Type::Int},
      {"@Date1", Type::DateTime},
      {"@Date2", Type::DateTime},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::base_up::Consoles, proc::base_up::Read, proc::base_up::InProgress},
               .writes = {proc::base_up::Update, proc::base_up::Insert, proc::base_up::Copy,
                          proc::base_up::Events}}}};

}  // namespace
}  // namespace dorvik::procedures
