// Drivers' tariffs: each driver's history of driver tariff rows, one per period.
#include "database/procedures/codes/P_TAKSA.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the tariff rows of drivers and serves them through one registered procedure, where Body
// picks the operation by code. Adding or changing a single row first passes Overlaps, and both
// answer with a one-row set from Ret. The bulk change goes its own way: it closes the current rows
// and inserts their successors directly, then reports a count. The column list here is shared by
// the registration, which makes parameters of it, and by the row writes.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"DATEIN", Kind::Time},      {"DATEOUT", Kind::Time},    {"TAXI_percent", Kind::Number},
        {"TAXI_taksa", Kind::Money}, {"taxi_calc", Kind::Money}, {"TaksaType", Kind::Key},
        {"Rate", Kind::Key},         {"isDefault", Kind::Flag},  {"DriverTaksaGroupKey", Kind::Key}};
    return cols;
}

// A second row of the same client tariff (or complex tariff) may not overlap a driver's row.
bool Overlaps(ProcContext& p, const Value& driver, const Value& except) {
    const Value in = Stored(p.in("@DATEIN"), Kind::Time), out = Stored(p.in("@DATEOUT"), Kind::Time);
    // Rows compete only when both the tariff and the complex tariff match; a stored NULL counts as
    // 0 in either. The end test is strict, so a row that ended at 10:00 leaves a new one starting
    // at 10:00 free.
    Select rows{
        "SELECT UNIKEY FROM TAKSA WHERE DRIVER = ? AND UNIKEY <> ? AND COALESCE(Rate, 0) = ? "
        "AND COALESCE(DriverTaksaGroupKey, 0) = ? AND (DATEOUT IS NULL OR DATEOUT > ?)",
        {driver, except, Value(p.in("@Rate").asInt()), Value(p.in("@DriverTaksaGroupKey").asInt()), in}};
    // The other side is strict too: a new period ending at 12:00 does not collide with a row that
    // begins at 12:00.
    rows.andIf("DATEIN < ?", out);
    return !p.db.query(rows.sql + " LIMIT 1", rows.args).empty();
}

// In the branches that save a row, 0 means refused for an overlap and another value is the key of
// the saved row.
db::Recordset Ret(long long key) {
    db::Recordset rs({"ret"});
    rs.addRow({Value(key)});
    return rs;
}

// The drivers that have a current tariff of the client tariff, by transport type and
// working region when given, get the new values from the start on.
void ChangeAtDrivers(ProcContext& p) {
    // Two moments are in play: now decides which rows are current, start is where the old values
    // stop and the new ones begin.
    const Value start = Stored(p.in("@DATEIN"), Kind::Time), rate(p.in("@Rate").asInt()), now(p.now());
    Select current{
        "SELECT T.UNIKEY, T.DRIVER FROM TAKSA T JOIN DRIVERS D ON D.UniKey = T.DRIVER "
        "WHERE T.Rate = ? AND T.DATEIN <= ? AND (T.DATEOUT IS NULL OR T.DATEOUT > ?)",
        {rate, now, now}};
    AndDriverKind(current, p);
    db::Recordset rows = p.db.query(current.sql + " ORDER BY T.DRIVER", current.args);
    int count = 0;
    for (; !rows.eof(); rows.next(), ++count) {
        // The old row ends exactly where its successor begins, which Overlaps does not count as a
        // collision.
        p.db.exec("UPDATE TAKSA SET DATEOUT = ? WHERE UNIKEY = ?", {start, Value(rows["UNIKEY"].asInt())});
        // The insert names neither DATEOUT nor DriverTaksaGroupKey, so both take the table's
        // defaults whatever the caller passed.
        p.db.exec(
            "INSERT INTO TAKSA (DRIVER, DATEIN, TAXI_percent, TAXI_taksa, taxi_calc, TaksaType, Rate, "
            "isDefault) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {Value(rows["DRIVER"].asInt()), start, Stored(p.in("@TAXI_percent"), Kind::Number),
             Stored(p.in("@TAXI_taksa"), Kind::Money), Stored(p.in("@taxi_calc"), Kind::Money),
             Stored(p.in("@TaksaType"), Kind::Key), rate, Stored(p.in("@isDefault"), Kind::Flag)});
    }
    // Here @UniKey returns the number of rows replaced, not a key.
    p.setOut("@UniKey", Value(count));
}

void Body(ProcContext& p) {
    const Value driver(p.in("@DRIVER").asInt());
    switch (p.R()) {
        case proc::P_TAKSA::DriverTariffs:
            p.setResult(
                p.db.query("SELECT T.*, TT.TaksaName, R.RateName FROM TAKSA T LEFT JOIN TaksaType TT ON "
                           "TT.UniKey = T.TaksaType "
                           "LEFT JOIN Rates R ON R.UniKey = T.Rate WHERE T.DRIVER = ? ORDER BY T.DATEIN "
                           "DESC, T.UNIKEY DESC",
                           {driver}));
            return;
        case proc::P_TAKSA::Change: {
            const Value key(p.in("@UniKey").asInt());
            // The row's own key is excluded, otherwise it would collide with its stored self.
            if (Overlaps(p, driver, key)) {
                p.setResult(Ret(0));
                return;
            }
            // The driver is part of the condition, so a key belonging to another driver's row
            // matches nothing.
            UpdateRow(p, "TAKSA", Columns(), {}, "UNIKEY = ? AND DRIVER = ?", {key, driver});
            p.setResult(Ret(key.asInt()));
            return;
        }
        case proc::P_TAKSA::Add: {
            if (Overlaps(p, driver, Value(0))) {
                p.setResult(Ret(0));
                return;
            }
            // DRIVER is passed apart because it is not in Columns().
            p.setResult(Ret(InsertRow(p, "TAKSA", Columns(), {{"DRIVER", driver}}, "UNIKEY")));
            return;
        }
        case proc::P_TAKSA::Types:
            p.setResult(p.db.query("SELECT UniKey, TaksaName, Comment FROM TaksaType ORDER BY UniKey"));
            return;
        case proc::P_TAKSA::ChangeAtDrivers:
            ChangeAtDrivers(p);
            return;
        default:
            p.unknownCode();
    }
}

// Each code handled in Body is listed here as a read or a write.
const db::RegisterProcedure reg{
    {"P_TAKSA",
     JoinParams(ListParams({{"@DRIVER", Type::Int}, {"@CarType", Type::Int}, {"@GeoRegion", Type::Int}}),
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_TAKSA::DriverTariffs, proc::P_TAKSA::Types},
               .writes = {proc::P_TAKSA::Change, proc::P_TAKSA::Add, proc::P_TAKSA::ChangeAtDrivers}}}};

}  // namespace
}  // namespace dorvik::procedures
