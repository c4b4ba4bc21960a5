// Drivers: the list and the card of the office, the driver holding a taxi number (call
// sign), the duplicate check, dismissal and the balance figures. Every write stamps
// DateUpdate, which is how the drivers' server finds the rows to reload.
#include <string>
#include <vector>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/driver_deposit.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/new_records.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Columns of the office's list; the conditions the list builds name DDD.
constexpr const char* kListSelect =
    "SELECT DDD.UniKey AS UNIKEY, DDD.v_state, DDD.TaxiNum, DDD.FA, DDD.IM, DDD.OT, "
    "DDD.FA || ' ' || DDD.IM || ' ' || DDD.OT AS FIO, DDD.GOV_NUMBER, DDD.ZALOGSUMMA, "
    "CT.TAXI_percent AS taxi_percent, CT.TAXI_taksa AS taxi_taksa, "
    // The debt at the start of this month: the end of the last month closed before now (the
    // balance sheet holds closed months only, the month going on has no row).
    "(SELECT BS.SumEnd FROM BalanceSheet BS WHERE BS.Driver = DDD.UniKey AND BS.DateEnd < ? "
    "ORDER BY BS.DateBegin DESC LIMIT 1) AS DriverSumDolg, "
    "DDD.JLogin, DDD.JPassword, DDD.INN, DDD.CarType, DDD.JLockGeoRegion, DP.ClientType "
    "FROM DRIVERS DDD LEFT JOIN DriversPlace DP ON DP.Driver = DDD.UniKey "
    // The driver's tariff in force now: the one marked default for him before the others, the
    // latest begun first.
    "LEFT JOIN TAKSA CT ON CT.UNIKEY = (SELECT T.UNIKEY FROM TAKSA T WHERE T.DRIVER = DDD.UniKey AND "
    "T.DATEIN <= ? "
    "AND (T.DATEOUT IS NULL OR T.DATEOUT > ?) ORDER BY T.isDefault DESC, T.DATEIN DESC, "
    "T.UNIKEY DESC LIMIT 1) WHERE 1=1";

// Keeps null apart from empty text: a field that was not given is stored as NULL, an empty one as
// ''. Save uses it for the optional texts of the card.
Value Text(const ProcContext& p, std::string_view name) {
    const Value& v = p.in(name);
    return v.isNull() ? Value() : Value(v.asText());
}
// The same for dates: one that is not given is stored as NULL.
Value Date(const ProcContext& p, std::string_view name) {
    const Value& v = p.in(name);
    return v.isNull() ? Value() : Value(v.asDateTime());
}

long long DriverKey(const ProcContext& p) {
    return p.in("@UniKey").asInt();
}

// Rebuilds the date with day 1 and no time, so 17 March 14:20 becomes the start of 1 March.
// BalanceSheet rows are found by this exact value.
db::DateTime MonthStart(const db::DateTime& now) {
    int y, mo, d, h, mi, s;
    now.ToCivil(y, mo, d, h, mi, s);
    return db::DateTime::FromCivil(y, mo, 1);
}

// The figures of the card: the current balance and the remaining deposit; the full
// recalculation also sums the deposit again and stores the month's balance.
void BalanceFigures(ProcContext& p, long long driver, bool storeMonth) {
    // One reading of the clock serves the deposit and the month's bounds, so a call that runs over
    // midnight at the end of a month does not mix two months.
    const db::DateTime now = p.now();
    if (storeMonth)
        p.db.exec(kStoreDriverDeposit, {Value(driver), Value(now), Value(driver)});
    // Read after the deposit has been summed again, so a full recalculation returns the fresh
    // figure. The LEFT JOIN gives a driver without a DriversPlace row a balance of 0 instead of
    // losing him.
    db::Recordset row = p.db.query(
        "SELECT D.ZALOGSUMMA, COALESCE(P.ActiveBalance, 0) AS ActiveBalance FROM DRIVERS D "
        "LEFT JOIN DriversPlace P ON P.Driver = D.UniKey WHERE D.UniKey = ?",
        {Value(driver)});
    // An unknown driver gets an empty result with the usual two columns, and the return comes
    // before any BalanceSheet row is written for him.
    if (row.empty()) {
        p.setResult(db::Recordset({"DriverSumDolg", "DriverSumZalog"}));
        return;
    }
    const db::Currency deposit = row["ZALOGSUMMA"].asCurrency();
    const db::Currency balance = row["ActiveBalance"].asCurrency();
    if (storeMonth) {
        // The month's closing sum is the balance now; its opening sum the previous close.
        const db::DateTime begin = MonthStart(now);
        int y, mo, d, h, mi, s;
        begin.ToCivil(y, mo, d, h, mi, s);
        // The end is the first day of the next month, and December moves to January of the next
        // year: 1 December 2024 gives 1 January 2025. The list takes sums whose DateEnd is before
        // now, so the row of the current month does not show there until the month is over.
        const db::DateTime end =
            mo == 12 ? db::DateTime::FromCivil(y + 1, 1, 1) : db::DateTime::FromCivil(y, mo + 1, 1);
        // Takes the latest earlier row, not strictly last month's. If January closed with 300 and
        // February has no row, March opens with 300. The strict comparison keeps the current
        // month's own row from serving as its opening.
        db::Recordset prev = p.db.query(
            "SELECT SumEnd FROM BalanceSheet WHERE Driver = ? AND DateBegin < ? ORDER BY DateBegin DESC "
            "LIMIT 1",
            {Value(driver), Value(begin)});
        // With no earlier month the driver starts from zero.
        const Value opening = prev.empty() ? Value(db::Currency{}) : Value(prev["SumEnd"].asCurrency());
        // Delete followed by insert makes the recalculation repeatable: run on the 5th and again
        // on the 20th, it leaves one row for the month, holding the later balance.
        p.db.exec("DELETE FROM BalanceSheet WHERE Driver = ? AND DateBegin = ?",
                  {Value(driver), Value(begin)});
        p.db.exec(
            "INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd) VALUES (?, ?, ?, ?, ?)",
            {Value(driver), Value(begin), Value(end), opening, Value(balance)});
    }
    // The names and their order match the empty result above, so callers read both the same way.
    // DriverSumDolg carries the balance, DriverSumZalog the deposit.
    db::Recordset figures({"DriverSumDolg", "DriverSumZalog"});
    figures.addRow({Value(balance), Value(deposit)});
    p.setResult(std::move(figures));
}

// Writes the whole card in one statement. Every column named is overwritten, so the caller must
// send all fields, not just the changed ones. The values are bound by position: 28 columns, then
// the key. TaxiNum and GOV_NUMBER are not part of it, so saving a card leaves them alone.
void Save(ProcContext& p) {
    const db::DateTime now = p.now();
    // A null photo clears the stored one; it does not mean "unchanged".
    const Value& photo = p.in("@Photo");
    p.db.exec(
        "UPDATE DRIVERS SET FA = ?, IM = ?, OT = ?, INN = ?, i_place = ?, p_ser = ?, p_num = ?, p_date = ?, "
        "p_organ = ?, p_birth = ?, p_place = ?, v_ser = ?, v_num = ?, v_date = ?, v_date_end = ?, COMMENT = "
        "?, "
        "Photo = ?, JLogin = ?, JPassword = ?, JEnterPrice = ?, ControlBalance = ?, ControlBalanceSum = ?, "
        "ControlBalanceClearing = ?, isJLockGeoRegion = ?, JLockGeoRegion = ?, v_state = ?, UserUpdate = ?, "
        "DateUpdate = ? WHERE UniKey = ?",
        {Value(p.in("@FA").asText()),
         Value(p.in("@IM").asText()),
         Value(p.in("@OT").asText()),
         Text(p, "@INN"),
         Text(p, "@i_place"),
         Text(p, "@p_ser"),
         Text(p, "@p_num"),
         Date(p, "@p_date"),
         Text(p, "@p_organ"),
         Text(p, "@p_birth"),
         Text(p, "@p_place"),
         Text(p, "@v_ser"),
         Text(p, "@v_num"),
         Date(p, "@v_date"),
         Date(p, "@v_date_end"),
         Text(p, "@COMMENT"),
         photo.isNull() ? Value() : Value(photo.asBlob()),
         Text(p, "@JLogin"),
         Text(p, "@JPassword"),
         Value(p.in("@JEnterPrice").asBool() ? 1 : 0),
         Value(p.in("@ControlBalance").asInt()),
         Value(p.in("@ControlBalanceSum").asCurrency()),
         Value(p.in("@ControlBalanceClearing").asBool() ? 1 : 0),
         Value(p.in("@isJLockGeoRegion").asBool() ? 1 : 0),
         Value(p.in("@JLockGeoRegion").asInt()),
         Value(p.in("@v_state").asInt()),
         GivenInt(p.in("@UserUpdate")),
         Value(now),
         Value(DriverKey(p))});
}

// A new, empty driver row; the card's tabs write against its key until the card closes.
void Create(ProcContext& p) {
    // The same moment stamps the driver and starts his tariffs, so those tariffs already count as
    // in force for any list read from then on.
    const Value now(p.now());
    // The name parts start as '' and not NULL because the lists join them with ||, where a single
    // NULL would make the whole FIO NULL.
    db::Recordset r = p.db.query(
        "INSERT INTO DRIVERS (FA, IM, OT, ControlBalanceClearing, DateCreate, DateUpdate) VALUES ('', '', "
        "'', 1, ?, ?) "
        "RETURNING UniKey",
        {now, now});
    // The tariff rows below need this key, so the driver is inserted first. They all get isDefault
    // 0 and the same DATEIN; until one is marked as default, the list's choice falls to the
    // highest UNIKEY among them.
    const Value driver(r["UniKey"].asInt());
    // "Добавить тарифы водителю по умолчанию?" answered yes: from now on the driver has the
    // driver tariff of every tariff in force that names one (a complex tariff names a group,
    // which a tariff row has not).
    if (p.in("@isSetTaksa").asBool())
        p.db.exec(
            "INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa, taxi_calc, TaksaType, Rate, "
            "isDefault) "
            "SELECT ?, ?, COALESCE(taxi_percent, 0), COALESCE(taxi_taksa, 0), COALESCE(taxi_calc, 0), "
            "TaksaType, UniKey, 0 "
            "FROM Rates "
            "WHERE isEnabled = 1 AND TaksaType IS NOT NULL AND TaksaType <> 5 ORDER BY UniKey",
            {driver, now});
    // The new key comes back in @R, the parameter that brought the operation code in, and not in
    // @UniKey.
    p.setOut("@R", driver);
}

// Cuts spaces and tabs from both ends; null and blank text both give an empty string. In "  AB 12
// " the first kept character is at 2 and the last at 6, so 6 - 2 + 1 = 5 characters remain.
std::string Trimmed(const Value& v) {
    std::string s = v.isNull() ? std::string() : v.asText();
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Another driver with the same login, licence, passport or (when the office asks for it)
// the same full name.
void DuplicateCheck(ProcContext& p) {
    // The card being checked already has a row of its own, made by Create, so its key is needed to
    // leave it out of the search.
    const Value self(DriverKey(p));
    db::Recordset props = p.db.query(
        "SELECT COALESCE(isControlDriverPassport, 0) AS Pass, COALESCE(isControlDriverFIO, 0) AS Fio FROM "
        "PROPERTIES "
        "ORDER BY UniKey LIMIT 1");
    // Without a PROPERTIES row both optional checks are off; login and licence are still compared.
    const bool checkPassport = !props.empty() && props["Pass"].asBool();
    const bool checkName = !props.empty() && props["Fio"].asBool();
    // Looks for the first other driver that fits the condition and returns his call sign and name,
    // with a leading space so that it can follow the message text; an empty string means nobody
    // was found. The own key is added last because its placeholder stands after those of the
    // condition. A condition with a bare OR would need brackets, or the exclusion of the own row
    // would bind to its last part alone.
    auto other = [&](const std::string& where, std::vector<Value> args) -> std::string {
        args.push_back(self);
        db::Recordset rs = p.db.query("SELECT TaxiNum, FA, IM, OT FROM DRIVERS WHERE " + where +
                                          " AND UniKey <> ? ORDER BY UniKey LIMIT 1",
                                      args);
        if (rs.empty())
            return {};
        return " (" + rs["TaxiNum"].asText() + ") " + rs["FA"].asText() + " " + rs["IM"].asText() + " " +
               rs["OT"].asText();
    };
    // Holds the first match. The later checks run only while it is empty, so the user sees one
    // reason, in the order login, licence, passport, name.
    std::string found;
    const std::string login = Trimmed(p.in("@JLogin"));
    if (!login.empty()) {
        const std::string d = other("JLogin = ?", {Value(login)});
        if (!d.empty())
            found = "Имя входа " + login + " уже есть у водителя" + d;
    }
    const std::string vser = Trimmed(p.in("@v_ser")), vnum = Trimmed(p.in("@v_num"));
    // A licence is compared when its number is given; the series may be empty. An empty series
    // matches a stored NULL as well as '', because the query turns NULL into '' before comparing.
    if (found.empty() && !vnum.empty()) {
        const std::string d = other("TRIM(COALESCE(v_ser, '')) = ? AND TRIM(COALESCE(v_num, '')) = ?",
                                    {Value(vser), Value(vnum)});
        if (!d.empty())
            found = "Водительское удостоверение " + vser + " " + vnum + " уже есть у водителя" + d;
    }
    const std::string pser = Trimmed(p.in("@p_ser")), pnum = Trimmed(p.in("@p_num"));
    // Compared in the same way as the licence, but only when the office has switched this check
    // on.
    if (found.empty() && checkPassport && !pnum.empty()) {
        const std::string d = other("TRIM(COALESCE(p_ser, '')) = ? AND TRIM(COALESCE(p_num, '')) = ?",
                                    {Value(pser), Value(pnum)});
        if (!d.empty())
            found = "Паспорт " + pser + " " + pnum + " уже есть у водителя" + d;
    }
    // A card without a surname is skipped; otherwise it would match other new rows, whose name
    // parts are all still empty.
    if (found.empty() && checkName && !Trimmed(p.in("@FA")).empty()) {
        const std::string d =
            other("FA = ? AND IM = ? AND OT = ?",
                  {Value(Trimmed(p.in("@FA"))), Value(Trimmed(p.in("@IM"))), Value(Trimmed(p.in("@OT")))});
        if (!d.empty())
            found = "Такие фамилия, имя и отчество уже есть у водителя" + d;
    }
    // Here the parameter carries a verdict and not a key: 1 when a duplicate was found, 0 when
    // not.
    p.setOut("@UNIKEY", Value(found.empty() ? 0 : 1));
    // The comment sent in is replaced by the message, or cleared when there is nothing to report.
    p.setOut("@COMMENT", found.empty() ? Value() : Value(found));
}

// A dismissed driver leaves the line and his call signs end now.
void Dismissed(ProcContext& p) {
    const Value driver(DriverKey(p));
    const Value now(p.now());
    // Call signs still open or due to end later are cut off now. Those that ended earlier keep
    // their date, so the search for a sign's holder at a past date gives the same answer as
    // before.
    p.db.exec("UPDATE TAXI_DR SET DATEOUT = ? WHERE DRIVER = ? AND (DATEOUT IS NULL OR DATEOUT > ?)",
              {now, driver, now});
    p.db.exec("UPDATE DriversPlace SET isOnline = 0, DateUpdate = ? WHERE Driver = ?", {now, driver});
    // Only the open stretch of the online history is closed; finished ones keep their end.
    p.db.exec("UPDATE DriverOnlineHistory SET DateEnd = ? WHERE Driver = ? AND DateEnd IS NULL",
              {now, driver});
    // No other DRIVERS column changes here, not even v_state, so without this stamp the row would
    // not count as changed.
    p.db.exec("UPDATE DRIVERS SET DateUpdate = ? WHERE UniKey = ?", {now, driver});
}

// Picks the branch by @R. The same parameter can mean different things from one branch to the
// next: @v_date is the licence date in Save but the moment asked about in OfTaxiNum, and @v_state
// is a plain switch in List but a value to compare in ByState.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DRIVERS::List: {  // the list; the caller's conditions and sort; @v_state set: working
                                       // drivers only
            std::string sql = kListSelect;
            // The value itself is not used: 0 and 1 both narrow the list to v_state 0, and null
            // leaves all drivers in.
            if (!p.in("@v_state").isNull())
                sql += " AND DDD.v_state = 0";
            const Value now(p.now());
            // The three times fill the placeholders of kListSelect in the order of its text: the
            // end of the closed month, then the start and the end of the tariff. A new placeholder
            // there needs its value at the same place here.
            SelectList(p, sql, "DDD.TaxiNum", {now, now, now});
            return;
        }
        case proc::P_DRIVERS::Save:
            Save(p);
            return;
        case proc::P_DRIVERS::Create:
            Create(p);
            return;
        case proc::P_DRIVERS::DropNew:
            DropNewRecord(p, NewRecord::Driver, DriverKey(p));
            return;
        case proc::P_DRIVERS::One:  // one driver with his live state
            // A driver with no DriversPlace row still gets his card, shown as offline, free, and
            // with zero place and balance. D.* brings every column of DRIVERS, the photo included.
            p.setResult(p.db.query(
                "SELECT D.*, COALESCE(P.Zone, 0) AS Zone, COALESCE(P.GeoRegion, 0) AS GeoRegion, "
                "COALESCE(P.lat, 0) AS lat, COALESCE(P.lon, 0) AS lon, COALESCE(P.isOnline, 0) AS isOnline, "
                "COALESCE(P.isFree, 1) AS isFree, COALESCE(P.ClientType, 0) AS ClientType, "
                "CT.ClientTypeName, "
                "P.LastVersion, P.LastActivity, COALESCE(P.ActiveBalance, 0) AS DriverSUMDolg "
                "FROM DRIVERS D LEFT JOIN DriversPlace P ON P.Driver = D.UniKey "
                "LEFT JOIN DriverClientType CT ON CT.UniKey = P.ClientType WHERE D.UniKey = ?",
                {Value(DriverKey(p))}));
            return;
        case proc::P_DRIVERS::WorkingByName:  // working drivers by name with their current car; the caller's
                                              // fragment may add others (" OR ...") or narrow them (" AND
                                              // DDD....")
            SelectList(p,
                       "SELECT DDD.UniKey AS UNIKEY, DDD.FA || ' ' || DDD.IM || ' ' || DDD.OT AS FIO, "
                       "DDD.TaxiNum, DDD.GOV_NUMBER "
                       "FROM DRIVERS DDD WHERE DDD.v_state = 0",
                       "FIO");
            return;
        case proc::P_DRIVERS::Recalculate:
            // With true the call also stores the deposit and the month's row, which is why
            // Recalculate is registered as a write.
            BalanceFigures(p, DriverKey(p), true);
            return;
        case proc::P_DRIVERS::Duplicates:
            DuplicateCheck(p);
            return;
        case proc::P_DRIVERS::ByState:  // drivers by working state, with their call signs and cars
            p.setResult(
                p.db.query("SELECT UniKey AS UNIKEY, TaxiNum, FA || ' ' || IM || ' ' || OT AS FIO, "
                           "GOV_NUMBER FROM DRIVERS "
                           "WHERE v_state = ? ORDER BY TaxiNum",
                           {Value(p.in("@v_state").asInt())}));
            return;
        case proc::P_DRIVERS::Dismiss:
            Dismissed(p);
            return;
        case proc::P_DRIVERS::Names:  // every driver, or one
            // Null asks for every driver. A 0 is taken as a key and looked up like any other.
            if (p.in("@UniKey").isNull())
                p.setResult(
                    p.db.query("SELECT UniKey AS UNIKEY, FA || ' ' || IM || ' ' || OT AS FIO, TaxiNum, "
                               "v_state FROM DRIVERS ORDER BY FA, IM"));
            else
                p.setResult(
                    p.db.query("SELECT UniKey AS UNIKEY, FA || ' ' || IM || ' ' || OT AS FIO, TaxiNum, "
                               "v_state FROM DRIVERS WHERE UniKey = ?",
                               {Value(DriverKey(p))}));
            return;
        case proc::P_DRIVERS::OfTaxiNum: {  // the driver of a taxi number at a date (now when none is given)
            const Value when =
                p.in("@v_date").isNull() ? Value(p.now()) : Value(p.in("@v_date").asDateTime());
            const Value taxi(p.in("@TaxiNum").asInt());
            // Both ends of a period count as inside it, so at the moment a sign passes from one
            // driver to the next both rows fit; the later DATEIN decides for the new holder.
            db::Recordset rs = p.db.query(
                "SELECT DRIVER AS UniKey FROM TAXI_DR WHERE TAXI = ? AND DATEIN <= ? AND (DATEOUT IS NULL OR "
                "DATEOUT >= ?) "
                "ORDER BY DATEIN DESC, UniKey DESC LIMIT 1",
                {taxi, when, when});
            // When the history has no fitting row, the number on the driver's own row is tried.
            // That lookup takes no account of the date, and the lowest key wins if several drivers
            // carry the number.
            if (rs.empty())
                rs = p.db.query("SELECT UniKey FROM DRIVERS WHERE TaxiNum = ? ORDER BY UniKey LIMIT 1",
                                {taxi});
            // Null tells the caller that nobody holds the number; it also replaces whatever key
            // was sent in.
            p.setOut("@UniKey", rs.empty() ? Value() : Value(rs["UniKey"].asInt()));
            return;
        }
        case proc::P_DRIVERS::Balance:
            // With false the figures are read as they are stored and nothing is written, so
            // Balance can be registered as a read.
            BalanceFigures(p, DriverKey(p), false);
            return;
        default:
            p.unknownCode();
    }
}

// @R, @UniKey and @COMMENT go both ways because Create, OfTaxiNum and DuplicateCheck return their
// results through them. Each code that Body handles is listed here as a read or a write.
const db::RegisterProcedure reg{
    {"P_DRIVERS",
     {{"@R", Type::Int, db::Direction::InOut},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@TaxiNum", Type::Int},
      {"@v_date", Type::DateTime},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UserUpdate", Type::Int},
      {"@v_state", Type::Int},
      {"@isSetTaksa", Type::Bool},
      {"@FA", Type::Text},
      {"@IM", Type::Text},
      {"@OT", Type::Text},
      {"@INN", Type::Text},
      {"@i_place", Type::Text},
      {"@p_ser", Type::Text},
      {"@p_num", Type::Text},
      {"@p_date", Type::DateTime},
      {"@p_organ", Type::Text},
      {"@p_birth", Type::Text},
      {"@p_place", Type::Text},
      {"@v_ser", Type::Text},
      {"@v_num", Type::Text},
      {"@v_date_end", Type::DateTime},
      {"@COMMENT", Type::Text, db::Direction::InOut},
      {"@Photo", Type::Blob},
      {"@JLogin", Type::Text},
      {"@JPassword", Type::Text},
      {"@JEnterPrice", Type::Bool},
      {"@ControlBalance", Type::Int},
      {"@ControlBalanceSum", Type::Currency},
      {"@ControlBalanceClearing", Type::Bool},
      {"@isJLockGeoRegion", Type::Bool},
      {"@JLockGeoRegion", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_DRIVERS::List, proc::P_DRIVERS::One, proc::P_DRIVERS::WorkingByName,
                         proc::P_DRIVERS::Duplicates, proc::P_DRIVERS::ByState, proc::P_DRIVERS::Names,
                         proc::P_DRIVERS::OfTaxiNum, proc::P_DRIVERS::Balance},
               .writes = {proc::P_DRIVERS::Save, proc::P_DRIVERS::Create, proc::P_DRIVERS::DropNew,
                          proc::P_DRIVERS::Recalculate, proc::P_DRIVERS::Dismiss}}}};

}  // namespace
}  // namespace dorvik::procedures
