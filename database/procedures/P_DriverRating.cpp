// Driver ratings: the rules, each driver's value of each rule, the recalculation of the
// automatic rules from the orders, and the journal of every change of a value.
#include <algorithm>
#include <string>
#include <vector>

#include "database/procedures/codes/P_DriverRating.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::DateTime;
using db::ProcContext;
using db::Recordset;
using db::Type;
using db::Value;

// Serves the rating requests that Body tells apart by their code. Manual edits, zeroing and
// recalculation all end in SetValue, which writes the value row, journals a change and then has
// StoreTotals refresh the driver's totals in DriversPlace. Recalculation goes from Recalc to
// RecalcRule, which gets its period from IntervalStart and counts closed orders in base. The rule
// card's columns come from RuleFields, whose order RuleValues, AddRule and ChangeRule share so
// that placeholders and values stay in step.
constexpr int kFirstUserRule = 100;  // keys below are the office's default rules

// A value counts up to its rule's ceiling (0: none).
const char* kCapped =
    "CASE WHEN R2.MaxValue > 0 AND V2.Value > R2.MaxValue THEN R2.MaxValue ELSE V2.Value END";

// Builds a scalar subquery that adds up one driver's values over the enabled rules, 0 when there
// are none. With a ceiling of 10 a stored 14 counts as 10, though the row keeps its 14. driverExpr
// goes into the SQL as it stands, so it must be fixed text: StoreTotals passes a placeholder,
// ValuesOfDriver the column V.Driver. The aliases V2 and R2 keep clear of the outer query's V and
// R.
std::string TotalOf(const std::string& driverExpr, bool visibleOnly) {
    return std::string("(SELECT COALESCE(SUM(") + kCapped +
           "), 0) FROM DriverRatingValue V2 JOIN DriverRating R2 ON R2.UniKey = V2.Rating WHERE V2.Driver "
           "= " +
           driverExpr + " AND R2.isEnabled = 1" + (visibleOnly ? " AND R2.isValueVisibleToDriver = 1" : "") +
           ")";
}

// The drivers' server reads the totals with the driver's live state.
void StoreTotals(ProcContext& p, std::int64_t driver) {
    // Each subquery holds one placeholder and the WHERE a third, hence the driver bound three
    // times. RatingFinalInvisible covers all enabled rules, the visible ones included, so it is
    // not the remainder beside RatingFinal.
    p.db.exec("UPDATE DriversPlace SET RatingFinal = " + TotalOf("?", true) +
                  ", RatingFinalInvisible = " + TotalOf("?", false) + " WHERE Driver = ?",
              {Value(driver), Value(driver), Value(driver)});
}

// Writes a driver's value of a rule, creating the value row when there is none; a change
// goes to the journal.
void SetValue(ProcContext& p, std::int64_t rule, std::int64_t driver, std::int64_t value, const Value& user) {
    Recordset old = p.db.query("SELECT UniKey, Value FROM DriverRatingValue WHERE Rating = ? AND Driver = ?",
                               {Value(rule), Value(driver)});
    // A missing row counts as 0, so a first value of 5 is journalled as a change from 0 to 5.
    const std::int64_t before = old.empty() ? 0 : old["Value"].asInt();
    if (old.empty())
        p.db.exec(
            "INSERT INTO DriverRatingValue (Rating, Driver, Value, DateUpdate, UserUpdate) VALUES (?, ?, ?, "
            "?, ?)",
            {Value(rule), Value(driver), Value(value), Value(p.now()), user});
    else if (before != value)
        p.db.exec("UPDATE DriverRatingValue SET Value = ?, DateUpdate = ?, UserUpdate = ? WHERE UniKey = ?",
                  {Value(value), Value(p.now()), user, Value(old["UniKey"].asInt())});
    // A first value of 0 also stops here: its row now exists, but neither the journal nor the
    // totals have anything new to show.
    if (before == value)
        return;
    p.db.exec(
        "INSERT INTO DriverRatingJournal (Rating, Driver, OldValue, NewValue, DateUpdate, UserUpdate) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {Value(rule), Value(driver), Value(before), Value(value), Value(p.now()), user});
    // The totals are summed from the stored values, so this has to follow the write above.
    StoreTotals(p, driver);
}

// Turns a key of 0 into NULL, so that "nobody" or "nothing chosen" is stored in one way. It serves
// users here and also the task and LPSrc keys in RuleValues.
Value UserOrNull(const Value& v) {
    return v.isNull() || v.asInt() == 0 ? Value() : Value(v.asInt());
}

// The interval an automatic rule counts in (its stored IntervalType); any other type is a
// rule that adds points as orders close, whose value is never recalculated.
enum class RatingInterval : int { LastHours = 0, DailyHours = 1, ThisWeek = 2, ThisMonth = 3 };

// The start of an automatic rule's interval; nothing for the rules that add points as
// orders close.
bool IntervalStart(const Recordset& rule, DateTime now, DateTime& from, DateTime& to) {
    int y, mo, d, h, mi, s;
    now.ToCivil(y, mo, d, h, mi, s);
    const DateTime today = DateTime::FromCivil(y, mo, d);
    // The end is the present moment for every interval except DailyHours, which sets its own.
    to = now;
    switch (static_cast<RatingInterval>(rule["IntervalType"].asInt())) {
        case RatingInterval::LastHours:
            // A rolling window, not tied to midnight: Hour = 24 at 15:00 starts at 15:00
            // yesterday.
            from = DateTime{now.secs - rule["Hour"].asInt() * 3600};
            return true;
        case RatingInterval::DailyHours: {
            const auto timeOf = [](const Value& v) {
                if (v.isNull())
                    return std::int64_t{0};
                // Only the time of day matters, the stored date is dropped. Dates before 1970 have
                // negative seconds and % keeps the sign, so a day is added and the remainder taken
                // again: -3600 becomes 82800, which is 23:00.
                return (v.asDateTime().secs % 86400 + 86400) % 86400;
            };
            from = DateTime{today.secs + timeOf(rule["TimeBegin"])};
            to = DateTime{today.secs + timeOf(rule["TimeEnd"])};
            // An end that is not after the beginning belongs to the next day: 22:00 to 06:00 runs
            // from today 22:00 to tomorrow 06:00. Two NULL times are both midnight and so cover
            // the whole of today.
            if (to.secs <= from.secs)
                to = DateTime{to.secs + 86400};
            return true;
        }
        case RatingInterval::ThisWeek: {
            // 1970-01-01 was a Thursday; weeks start on Monday.
            const std::int64_t days = today.secs / 86400;
            // Day 0, a Thursday, gives 3 days since Monday; day 4, the first Monday, gives 7 % 7 =
            // 0. The second remainder keeps the result within 0 to 6 for negative days too.
            const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
            from = DateTime{today.secs - sinceMonday * 86400};
            return true;
        }
        case RatingInterval::ThisMonth:
            from = DateTime::FromCivil(y, mo, 1);
            return true;
        // The start is left unset here, so a caller must not use it after a false result.
        default:
            return false;
    }
}

// "за выполнение заказов": Points for every PointByPercent orders the driver closed in
// the interval (of the rule's taxi service when it names one), up to the ceiling.
void RecalcRule(ProcContext& p, const Recordset& rule, std::int64_t driver) {
    // Recalc passes on every rule type except 0, but only type 1 is worked out from orders; the
    // values of the others stay as they are.
    if (rule["RatingType"].asInt() != 1)
        return;
    DateTime from, to;
    if (!IntervalStart(rule, p.now(), from, to))
        return;
    // An order without DateEnd is placed by its DateIn. The end is exclusive, so an order exactly
    // on the boundary of two adjoining periods is counted once.
    std::string sql = "SELECT COUNT(*) AS N FROM base WHERE Driver = ? AND ZAKAZPLACE = " +
                      InSql(proc::ZakazPlace::Closed) +
                      " AND OTKAZCLIENTA = 0 "
                      "AND COALESCE(DateEnd, DateIn) >= ? AND COALESCE(DateEnd, DateIn) < ?";
    Select done{sql, {Value(driver), Value(from), Value(to)}};
    done.andIf("LPSrc = ?", KeyOrNull(rule["LPSrc"]));
    const std::int64_t orders = p.db.query(done.sql, done.args)["N"].asInt();
    // A PointByPercent of 0 would divide by zero; it is taken as 1, which gives the points for
    // each order.
    const std::int64_t per = std::max<std::int64_t>(1, rule["PointByPercent"].asInt());
    // The division comes first and drops the remainder, since only full groups of orders earn
    // points. With 17 orders, 5 per group and 10 points this is 3 * 10 = 30, while multiplying
    // first would give 34. A ceiling of 25 then cuts it to 25.
    std::int64_t value = orders / per * rule["Points"].asInt();
    if (rule["MaxValue"].asInt() > 0)
        value = std::min(value, rule["MaxValue"].asInt());
    // The value is counted afresh and replaces the old one, so repeating a recalculation with the
    // same orders adds nothing. The empty user marks the change as made by no person.
    SetValue(p, rule["UniKey"].asInt(), driver, value, Value());
}

// Recalculates the enabled automatic rules (one, or all when rule is 0) for one driver
// (or every working driver when driver is 0).
void Recalc(ProcContext& p, std::int64_t rule, std::int64_t driver) {
    std::string sql = "SELECT * FROM DriverRating WHERE isEnabled = 1 AND RatingType <> 0";
    std::vector<Value> params;
    if (rule) {
        sql += " AND UniKey = ?";
        params.emplace_back(rule);
    }
    Recordset rules = p.db.query(sql, params);
    // A driver asked for by key is taken whatever his v_state; the filter applies only to the run
    // over all drivers.
    Recordset drivers = driver ? p.db.query("SELECT UniKey FROM DRIVERS WHERE UniKey = ?", {Value(driver)})
                               : p.db.query("SELECT UniKey FROM DRIVERS WHERE v_state = 0 ORDER BY UniKey");
    for (std::size_t r = 0; r < rules.recordCount(); ++r) {
        // RecalcRule reads a rule's fields by column name from a recordset, so each rule is handed
        // over as a recordset of one row with the same columns.
        Recordset one(rules.columns());
        one.addRow(rules.row(r));
        for (std::size_t d = 0; d < drivers.recordCount(); ++d)
            RecalcRule(p, one, drivers.row(d).at(0).asInt());
    }
}

// The rule card's fields, in the order of the column list below.
const std::vector<std::pair<const char*, const char*>>& RuleFields() {
    // RatingName has to stay first, because RuleValues fills in v[0] by position. A new column
    // also needs its parameter in the registration below, and a branch in RuleValues unless it is
    // a whole number or a flag whose name starts with "is".
    static const std::vector<std::pair<const char*, const char*>> f{
        {"RatingName", "@RatingName"},
        {"RatingType", "@RatingType"},
        {"Comment", "@Comment"},
        {"MaxValue", "@MaxValue"},
        {"Points", "@Points"},
        {"PointByPercent", "@PointByPercent"},
        {"isEnabled", "@isEnabled"},
        {"isVisibleToDriver", "@isVisibleToDriver"},
        {"isValueVisibleToDriver", "@isValueVisibleToDriver"},
        {"IntervalType", "@IntervalType"},
        {"Hour", "@Hour"},
        {"TimeBegin", "@TimeBegin"},
        {"TimeEnd", "@TimeEnd"},
        {"isUseSpecialTask", "@isUseSpecialTask"},
        {"Task", "@Task"},
        {"isUseSpecialTaskReset", "@isUseSpecialTaskReset"},
        {"TaskReset", "@TaskReset"},
        {"LPSrc", "@LPSrc"},
        {"DayFromRest", "@DayFromRest"}};
    return f;
}

std::vector<Value> RuleValues(ProcContext& p) {
    std::vector<Value> v;
    // The column's name decides the conversion. Texts and times pass unchanged, NULL included; the
    // task and LPSrc keys turn 0 into NULL; names starting with "is" become 0 or 1; the rest are
    // read as whole numbers. The values come out in RuleFields order, which both callers rely on.
    for (const auto& [column, param] : RuleFields()) {
        const Value& in = p.in(param);
        const std::string c = column;
        if (c == "RatingName" || c == "Comment" || c == "TimeBegin" || c == "TimeEnd")
            v.push_back(in);
        else if (c == "Task" || c == "TaskReset" || c == "LPSrc")
            v.push_back(UserOrNull(in));
        else if (c.rfind("is", 0) == 0)
            v.emplace_back(in.asBool() ? 1 : 0);
        else
            v.emplace_back(in.asInt());
    }
    // A rule without a name gets an empty text instead of NULL.
    if (v[0].isNull())
        v[0] = Value(std::string());
    return v;
}

// Columns, marks and values are built in one order: the key, the card's fields, then the two
// dates. When the highest key is 7 the new rule gets 100, not 8; when it is 130 it gets 131. The
// caller receives the key in @UniKey.
void AddRule(ProcContext& p) {
    // Keys are handed out here, from 100 up, so a new rule never takes a default's key.
    const std::int64_t key = std::max<std::int64_t>(
        kFirstUserRule,
        p.db.query("SELECT COALESCE(MAX(UniKey), 0) + 1 AS K FROM DriverRating")["K"].asInt());
    std::string columns = "UniKey", marks = "?";
    for (const auto& f : RuleFields()) {
        columns += std::string(", ") + f.first;
        marks += ", ?";
    }
    std::vector<Value> values{Value(key)};
    for (Value& v : RuleValues(p)) values.push_back(std::move(v));
    values.emplace_back(p.now());
    values.emplace_back(p.now());
    p.db.exec(
        "INSERT INTO DriverRating (" + columns + ", DateCreate, DateUpdate) VALUES (" + marks + ", ?, ?)",
        values);
    p.setOut("@UniKey", Value(key));
}

// Writes all the card's fields at once, so a caller changing one of them must send the others with
// their present values. The date and the key are added after the fields to match the last two
// placeholders.
void ChangeRule(ProcContext& p) {
    std::string sets;
    for (const auto& f : RuleFields()) sets += std::string(sets.empty() ? "" : ", ") + f.first + " = ?";
    std::vector<Value> values = RuleValues(p);
    values.emplace_back(p.now());
    values.emplace_back(p.in("@UniKey").asInt());
    p.db.exec("UPDATE DriverRating SET " + sets + ", DateUpdate = ? WHERE UniKey = ?", values);
}

void DeleteRule(ProcContext& p) {
    const std::int64_t rule = p.in("@UniKey").asInt();
    if (rule < kFirstUserRule)
        throw db::DbError("Нельзя удалить рейтинг по умолчанию");
    // Read before the deletes, because afterwards no row tells which drivers had a value of this
    // rule.
    Recordset drivers =
        p.db.query("SELECT DISTINCT Driver FROM DriverRatingValue WHERE Rating = ?", {Value(rule)});
    for (const char* sql :
         {"DELETE FROM DriverRatingValue WHERE Rating = ?",
          "DELETE FROM DriverRatingJournal WHERE Rating = ?", "DELETE FROM DriverRating WHERE UniKey = ?"})
        p.db.exec(sql, {Value(rule)});
    // The totals are recounted only after the rows are gone, so the deleted rule no longer adds to
    // them.
    for (std::size_t i = 0; i < drivers.recordCount(); ++i) StoreTotals(p, drivers.row(i).at(0).asInt());
}

// One driver's values of every rule; a rule the driver has no value of yet gets a value
// row of 0, so that every line can be edited.
void ValuesOfDriver(ProcContext& p) {
    // The missing rows are inserted directly rather than through SetValue: a 0 changes no total
    // and needs no journal entry. Disabled rules get a row too, though the list shows enabled ones
    // only. RatingFinal is the driver's visible total, repeated on every line.
    const Value driver(p.in("@Driver").asInt());
    p.db.exec(
        "INSERT INTO DriverRatingValue (Rating, Driver, Value) SELECT R.UniKey, ?, 0 FROM DriverRating R "
        "WHERE NOT EXISTS (SELECT 1 FROM DriverRatingValue V WHERE V.Rating = R.UniKey AND V.Driver = ?)",
        {driver, driver});
    SelectList(p,
               "SELECT V.UniKey, R.RatingName, T.RatingTypeName AS RatingTypeStr, R.MaxValue, V.Value, "
               "R.RatingType, " +
                   TotalOf("V.Driver", true) +
                   " AS RatingFinal FROM DriverRatingValue V JOIN DriverRating R ON R.UniKey = V.Rating "
                   "LEFT JOIN DriverRatingType T ON T.RatingTypeKey = R.RatingType WHERE V.Driver = ? AND "
                   "R.isEnabled = 1",
               "R.UniKey", {driver});
}

// Sets the rule's value to 0 for each driver who has another one. The rows are kept, and going
// through SetValue journals every change under the given user and refreshes that driver's totals.
void ZeroRule(ProcContext& p) {
    const std::int64_t rule = p.in("@UniKey").asInt();
    Recordset rows =
        p.db.query("SELECT Driver FROM DriverRatingValue WHERE Rating = ? AND Value <> 0 ORDER BY Driver",
                   {Value(rule)});
    for (std::size_t i = 0; i < rows.recordCount(); ++i)
        SetValue(p, rule, rows.row(i).at(0).asInt(), 0, UserOrNull(p.in("@UserUpdate")));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverRating::Rules:
            SelectList(p,
                       "SELECT R.UniKey, R.RatingName, R.RatingType, T.RatingTypeName AS RatingTypeStr, "
                       "R.Comment, R.MaxValue, "
                       "R.Points, R.PointByPercent, R.isEnabled, R.isVisibleToDriver, "
                       "R.isValueVisibleToDriver, R.IntervalType, "
                       "R.Hour, R.TimeBegin, R.TimeEnd, R.isUseSpecialTask, R.Task, TK.TaskName, "
                       "R.isUseSpecialTaskReset, R.TaskReset, TR.TaskName AS TaskNameReset, R.LPSrc, "
                       "R.DayFromRest, R.DateCreate, R.DateUpdate "
                       "FROM DriverRating R LEFT JOIN DriverRatingType T ON T.RatingTypeKey = R.RatingType "
                       "LEFT JOIN Tasks TK ON TK.UniKey = R.Task LEFT JOIN Tasks TR ON TR.UniKey = "
                       "R.TaskReset WHERE 1=1",
                       "R.UniKey");
            return;
        case proc::P_DriverRating::AddRule:
            AddRule(p);
            return;
        case proc::P_DriverRating::ChangeRule:
            ChangeRule(p);
            return;
        case proc::P_DriverRating::DeleteRule:
            DeleteRule(p);
            return;
        case proc::P_DriverRating::DriverValues:
            ValuesOfDriver(p);
            return;
        case proc::P_DriverRating::SetDriverValue: {  // a value row of the driver, by its key
            // Both the row key and the driver must match, so a key belonging to another driver
            // changes nothing. The row also supplies the rule that SetValue needs.
            Recordset row = p.db.query("SELECT Rating FROM DriverRatingValue WHERE UniKey = ? AND Driver = ?",
                                       {Value(p.in("@UniKey").asInt()), Value(p.in("@Driver").asInt())});
            if (!row.empty())
                SetValue(p, row["Rating"].asInt(), p.in("@Driver").asInt(), p.in("@Value").asInt(),
                         UserOrNull(p.in("@UserUpdate")));
            return;
        }
        case proc::P_DriverRating::RecalcDriver:
            Recalc(p, 0, p.in("@Driver").asInt());
            return;
        case proc::P_DriverRating::RecalcAll:
            Recalc(p, 0, 0);
            return;
        case proc::P_DriverRating::RuleValues:
            // The rule is compared in the join and not in WHERE, otherwise drivers without a value
            // would drop out instead of showing 0.
            p.setResult(p.db.query(
                "SELECT D.UniKey AS Driver, CASE WHEN D.TaxiNum > 0 THEN CAST(D.TaxiNum AS VARCHAR(20)) ELSE "
                "'' END AS TAXINUM, "
                "D.FA || ' ' || D.IM || ' ' || D.OT AS FIO, COALESCE(V.Value, 0) AS Value FROM DRIVERS D "
                "LEFT JOIN DriverRatingValue V ON V.Driver = D.UniKey AND V.Rating = ? WHERE D.v_state = 0 "
                "ORDER BY D.TaxiNum, D.UniKey",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_DriverRating::SetValue:  // by driver key: call signs can be shared, keys cannot
            SetValue(p, p.in("@UniKey").asInt(), p.in("@Driver").asInt(), p.in("@Value").asInt(),
                     UserOrNull(p.in("@UserUpdate")));
            return;
        case proc::P_DriverRating::RecalcRule:
            // Recalc takes enabled rules only, so asking for a disabled one leaves its values as
            // they are.
            Recalc(p, p.in("@UniKey").asInt(), 0);
            return;
        case proc::P_DriverRating::ZeroRule:
            ZeroRule(p);
            return;
        case proc::P_DriverRating::ForDriver:  // the rating items a driver's application shows him, with his
                                               // points where he may see them
            p.setResult(p.db.query(
                "SELECT R.RatingName, CASE WHEN R.isValueVisibleToDriver = 1 THEN V.Value ELSE 0 END AS "
                "Value "
                "FROM DriverRatingValue V JOIN DriverRating R ON R.UniKey = V.Rating "
                "WHERE V.Driver = ? AND R.isEnabled = 1 AND R.isVisibleToDriver = 1 ORDER BY R.UniKey",
                {Value(p.in("@Driver").asInt())}));
            return;
        case proc::P_DriverRating::Journal:
            // Changes with the same DateUpdate are ordered by key, the later entry first.
            p.setResult(p.db.query(
                "SELECT J.UniKey, R.RatingName, J.DateUpdate, J.OldValue, J.NewValue, U.FIO FROM "
                "DriverRatingJournal J "
                "JOIN DriverRating R ON R.UniKey = J.Rating LEFT JOIN Users U ON U.UniKey = J.UserUpdate "
                "WHERE J.Driver = ? ORDER BY J.DateUpdate DESC, J.UniKey DESC",
                {Value(p.in("@Driver").asInt())}));
            return;
        default:
            p.unknownCode();
    }
}

// DriverValues stands among the writes although it returns a list, because it first inserts the
// driver's missing value rows.
const db::RegisterProcedure reg{
    {"P_DriverRating",
     ListParams({{"@Driver", Type::Int},
                 {"@Value", Type::Int},
                 {"@UserUpdate", Type::Int},
                 {"@RatingName", Type::Text},
                 {"@RatingType", Type::Int},
                 {"@Comment", Type::Text},
                 {"@MaxValue", Type::Int},
                 {"@Points", Type::Int},
                 {"@PointByPercent", Type::Int},
                 {"@isEnabled", Type::Bool},
                 {"@isVisibleToDriver", Type::Bool},
                 {"@isValueVisibleToDriver", Type::Bool},
                 {"@IntervalType", Type::Int},
                 {"@Hour", Type::Int},
                 {"@TimeBegin", Type::DateTime},
                 {"@TimeEnd", Type::DateTime},
                 {"@isUseSpecialTask", Type::Bool},
                 {"@Task", Type::Int},
                 {"@isUseSpecialTaskReset", Type::Bool},
                 {"@TaskReset", Type::Int},
                 {"@LPSrc", Type::Int},
                 {"@DayFromRest", Type::Int}}),
     Body,
     db::Codes{.reads = {proc::P_DriverRating::Rules, proc::P_DriverRating::RuleValues,
                         proc::P_DriverRating::ForDriver, proc::P_DriverRating::Journal},
               .writes = {proc::P_DriverRating::AddRule, proc::P_DriverRating::ChangeRule,
                          proc::P_DriverRating::DeleteRule, proc::P_DriverRating::DriverValues,
                          proc::P_DriverRating::SetDriverValue, proc::P_DriverRating::RecalcDriver,
                          proc::P_DriverRating::RecalcAll, proc::P_DriverRating::SetValue,
                          proc::P_DriverRating::RecalcRule, proc::P_DriverRating::ZeroRule}}}};

}  // namespace
}  // namespace dorvik::procedures
