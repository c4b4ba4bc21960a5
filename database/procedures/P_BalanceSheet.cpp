// The monthly balance sheet of drivers: for each driver and calendar month the balance at
// its start and at its end, as his cash operations give them. A month is closed when its
// row exists; recalculating writes the rows again.
#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/cash_balances.h"
#include "database/procedures/lists.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Drops the day and the time: 17 March 14:30 becomes 1 March. Month rows are found by an exact
// match on DateBegin, so the dates used as keys have to pass through this form.
db::DateTime MonthStart(const db::DateTime& t) {
    int y, mo, d, h, mi, s;
    t.ToCivil(y, mo, d, h, mi, s);
    return db::DateTime::FromCivil(y, mo, 1);
}

// Gives the first day of the following month whatever day it receives; December 2023 becomes 1
// January 2024.
db::DateTime NextMonth(const db::DateTime& month) {
    int y, mo, d, h, mi, s;
    month.ToCivil(y, mo, d, h, mi, s);
    return mo == 12 ? db::DateTime::FromCivil(y + 1, 1, 1) : db::DateTime::FromCivil(y, mo + 1, 1);
}

// The mirror of NextMonth: January 2024 becomes 1 December 2023.
db::DateTime PreviousMonth(const db::DateTime& month) {
    int y, mo, d, h, mi, s;
    month.ToCivil(y, mo, d, h, mi, s);
    return mo == 1 ? db::DateTime::FromCivil(y - 1, 12, 1) : db::DateTime::FromCivil(y, mo - 1, 1);
}

// Sums the driver's operations strictly before the given moment, from his very first one, so the
// result doesn't depend on stored balance rows. An operation at exactly midnight on the 1st
// belongs to the month it opens. With no operations COALESCE gives 0 instead of NULL.
db::Currency SumBefore(ProcContext& p, long long driver, const db::DateTime& when) {
    return p.db
        .query(std::string("SELECT COALESCE(SUM(") + kSignedSum +
                   "), 0) AS s FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.DRIVER = ? AND "
                   "I.DATEOF < ?",
               {Value(driver), Value(when)})["s"]
        .asCurrency();
}

// Writes the rows of the months from `first` up to the previous calendar month.
void Recalculate(ProcContext& p, long long driver, db::DateTime first) {
    const db::DateTime current = MonthStart(p.now());
    first = MonthStart(first);
    // The current month is never written, so a start in it or later falls back to the month
    // before. On 15 May a start of 20 May becomes 1 May, then 1 April, and one row is written.
    if (first >= current)
        first = PreviousMonth(current);
    db::Currency begin = SumBefore(p, driver, first);
    // The end is exclusive: starting from March and run in May, the loop writes March and April.
    // It always runs on to the last full month, so a change in an old operation reaches the later
    // balances as well.
    for (db::DateTime m = first; m < current; m = NextMonth(m)) {
        const db::DateTime next = NextMonth(m);
        const db::Currency end = SumBefore(p, driver, next);
        // One less than the next month's start, so DateEnd still lies inside month m.
        const db::DateTime last{next.secs - 1};
        // Update comes first and insert only when no row was touched. This lets the same month be
        // recalculated repeatedly without a second row for the driver.
        if (p.db.exec("UPDATE BalanceSheet SET DateEnd = ?, SumBegin = ?, SumEnd = ? WHERE Driver = ? AND "
                      "DateBegin = ?",
                      {Value(last), Value(begin), Value(end), Value(driver), Value(m)}) == 0)
            p.db.exec(
                "INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd) VALUES (?, ?, ?, ?, "
                "?)",
                {Value(driver), Value(m), Value(last), Value(begin), Value(end)});
        // One month's end is the next month's beginning, which saves a query and makes
        // neighbouring rows agree.
        begin = end;
    }
}

// The first month worth a row for the driver: his first operation's or his first row's.
db::DateTime FirstMonth(ProcContext& p, long long driver) {
    // MIN skips NULL, so either source alone is enough. Existing rows count too: if a row lies
    // earlier than the first remaining operation, it is included and rewritten instead of keeping
    // an old sum.
    db::Recordset r = p.db.query(
        "SELECT MIN(D) AS first FROM (SELECT MIN(DATEOF) AS D FROM CashIn WHERE DRIVER = ? "
        "UNION ALL SELECT MIN(DateBegin) FROM BalanceSheet WHERE Driver = ?) T",
        {Value(driver), Value(driver)});
    const auto first = r["first"].asOptionalDateTime();
    // Both sources empty means a driver without operations or rows; he starts at the previous
    // month and gets a single row with zero sums.
    return first ? *first : PreviousMonth(MonthStart(p.now()));
}

void Body(ProcContext& p) {
    const long long driver = p.in("@UniKey").asInt();
    switch (p.R()) {
        case proc::P_BalanceSheet::Months:
            // Adds up all drivers that have a row for the month, giving one line per DateBegin,
            // newest first.
            SelectList(p,
                       "SELECT * FROM (SELECT DateBegin AS DateBeginA, MAX(DateEnd) AS DateEndA, "
                       "SUM(SumBegin) AS SumBeginA, "
                       "SUM(SumEnd) AS SumEndA FROM BalanceSheet GROUP BY DateBegin) B WHERE 1=1",
                       "DateBeginA DESC");
            return;
        case proc::P_BalanceSheet::Recalculate:
            Recalculate(p, driver, FirstMonth(p, driver));
            return;
        case proc::P_BalanceSheet::RecalculateFrom:
            // Only a missing date is refused. A date in the middle of a month is accepted, since
            // Recalculate moves it to the 1st.
            if (p.in("@DateBegin").isNull())
                throw db::DbError("P_BalanceSheet: @DateBegin is missing.");
            Recalculate(p, driver, p.in("@DateBegin").asDateTime());
            return;
        case proc::P_BalanceSheet::ClosePreviousMonth:
            // Starting at the previous month makes the loop run once, so just that month's row is
            // written for this driver.
            Recalculate(p, driver, PreviousMonth(MonthStart(p.now())));
            return;
        case proc::P_BalanceSheet::DriverMonths:  // the months of one driver
            p.setResult(
                p.db.query("SELECT UniKey AS UNIKEY, DateBegin, DateEnd, SumBegin, SumEnd FROM BalanceSheet "
                           "WHERE Driver = ? "
                           "ORDER BY DateBegin DESC",
                           {Value(driver)}));
            return;
        case proc::P_BalanceSheet::UnclosedDrivers: {  // drivers of the previous month without its row; one
                                                       // hired this month had none to close
            const db::DateTime current = MonthStart(p.now());
            // Counts and returns the number through @ret, without a result set. Run in May, it
            // looks for rows dated 1 April and passes over a driver created on 3 May; a driver
            // with no creation date is counted.
            p.setOut(
                "@ret",
                p.db.query(
                    "SELECT COUNT(*) AS n FROM DRIVERS D WHERE (D.DateCreate IS NULL OR D.DateCreate < ?) "
                    "AND NOT EXISTS (SELECT 1 FROM BalanceSheet B WHERE B.Driver = D.UniKey AND B.DateBegin "
                    "= ?)",
                    {Value(current), Value(PreviousMonth(current))})["n"]);
            return;
        }
        default:
            p.unknownCode();
    }
}

// UnclosedDrivers is listed with the reads although it fills @ret, because it changes no table.
const db::RegisterProcedure reg{
    {"P_BalanceSheet",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@DateBegin", Type::DateTime},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@ret", Type::Int, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_BalanceSheet::Months, proc::P_BalanceSheet::DriverMonths,
                         proc::P_BalanceSheet::UnclosedDrivers},
               .writes = {proc::P_BalanceSheet::Recalculate, proc::P_BalanceSheet::RecalculateFrom,
                          proc::P_BalanceSheet::ClosePreviousMonth}}}};

}  // namespace
}  // namespace dorvik::procedures
