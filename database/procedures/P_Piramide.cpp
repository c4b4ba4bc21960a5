// The referral scheme: the periods in which it credits balances and the subscribers a
// driver brought in.
#include "database/procedures/codes/P_Piramide.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The editable columns of a period, kept in one list that InsertRow, UpdateRow and the
// registration at the end all use. A column added here therefore becomes a procedure parameter and
// is handed to both writes, while the SELECT in the Periods case names its columns by hand and has
// to be extended separately.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"DATEBegin", Kind::Time},
                                              {"DATEEnd", Kind::Time},
                                              {"MaxPercent", Kind::Number},
                                              {"PercentFromDriver", Kind::Number},
                                              {"PType", Kind::Whole}};
    return cols;
}

// Two periods meet unless one ends before the other begins; no end runs for ever.
bool Overlaps(ProcContext& p, long long self) {
    // Store has already refused a null @DATEBegin, so the begin is converted without a check here.
    // Only the end may be missing, and it then stays a null value.
    const Value begin(p.in("@DATEBegin").asDateTime());
    const Value end = p.in("@DATEEnd").isNull() ? Value() : Value(p.in("@DATEEnd").asDateTime());
    // Both bounds are inclusive, so periods that merely touch count as meeting. With a stored
    // period of 10 to 20 March and a new one of 1 to 10 March, 20 >= 1 and 10 <= 10 both hold, and
    // the new one is turned down. The row's own key is left out, otherwise saving a period would
    // collide with itself.
    Select met{"SELECT UniKey FROM Piramide WHERE UniKey <> ? AND (DATEEnd IS NULL OR DATEEnd >= ?)",
               {Value(self), begin}};
    met.andIf("DATEBegin <= ?", end);
    return !p.db.query(met.sql + " LIMIT 1", met.args).empty();
}

// Adding and saving share the same checks and differ only in the final write. Bad dates throw,
// whereas a clash with another period is an ordinary result, reported as -1 in @UniKey with
// nothing written.
void Store(ProcContext& p, bool insert) {
    if (p.in("@DATEBegin").isNull())
        throw db::DbError("Не введена дата Начала!");
    // A new period has no key yet, so 0 is passed to Overlaps as the row to leave out.
    const long long key = insert ? 0 : p.in("@UniKey").asInt();
    // The comparison is strict, so a period may end at the very moment it begins. A missing end
    // skips the check.
    if (!p.in("@DATEEnd").isNull() && p.in("@DATEEnd").asDateTime() < p.in("@DATEBegin").asDateTime())
        throw db::DbError("Дата окончания раньше даты начала!");
    if (Overlaps(p, key)) {
        p.setOut("@UniKey", Value(-1));
        return;
    }
    // Read once, so that DateCreate and DateUpdate of a new row are equal.
    const Value now(p.now());
    if (insert) {
        p.setOut("@UniKey", Value(InsertRow(p, "Piramide", Columns(),
                                            {{"DateCreate", now}, {"DateUpdate", now}}, "UniKey")));
        return;
    }
    // Only DateUpdate is stamped here, which leaves DateCreate as it was set when the period was
    // added.
    UpdateRow(p, "Piramide", Columns(), {{"DateUpdate", now}}, "UniKey = ?", {Value(key)});
    p.setOut("@UniKey", Value(key));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Piramide::Periods:
            SelectList(p,
                       "SELECT UniKey AS UNIKEY, DATEBegin, DATEEnd, MaxPercent, PercentFromDriver, PType, "
                       "DateCreate, DateUpdate FROM Piramide WHERE 1=1",
                       "DATEBegin");
            return;
        case proc::P_Piramide::AddPeriod:
            return Store(p, true);
        case proc::P_Piramide::SavePeriod:
            return Store(p, false);
        case proc::P_Piramide::Subscribers:  // the subscribers of a driver
            p.setResult(
                p.db.query("SELECT L.DriverChild, D.v_state, L.DateCreate, D.TaxiNum, D.FA || ' ' || D.IM || "
                           "' ' || D.OT AS FIO "
                           "FROM PiramideLink L JOIN DRIVERS D ON D.UniKey = L.DriverChild WHERE "
                           "L.DriverParent = ? ORDER BY L.DateCreate",
                           {Value(p.in("@DRIVER").asInt())}));
            return;
        // @DRIVER becomes a subscriber of @UniKey; output 0 when he already is one
        case proc::P_Piramide::AddSubscriber: {
            const Value child(p.in("@DRIVER").asInt());
            // On entry @UniKey holds the referrer's driver key; on return the same parameter
            // carries the key of the new link row, or 0 when no link was made.
            const Value parent(p.in("@UniKey").asInt());
            // A driver has one referrer and never refers himself.
            if (child == parent ||
                !p.db.query("SELECT UniKey FROM PiramideLink WHERE DriverChild = ?", {child}).empty()) {
                p.setOut("@UniKey", Value(0));
                return;
            }
            db::Recordset r = p.db.query(
                "INSERT INTO PiramideLink (DriverParent, DriverChild, DateCreate) VALUES (?, ?, ?) RETURNING "
                "UniKey",
                {parent, child, Value(p.now())});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case proc::P_Piramide::RemoveSubscriber:
            // Both ends of the link must match, so naming a driver together with someone who is
            // not his referrer deletes nothing.
            p.db.exec("DELETE FROM PiramideLink WHERE DriverChild = ? AND DriverParent = ?",
                      {Value(p.in("@DRIVER").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        // every driver in the scheme with his referrer and the number of his subscribers
        case proc::P_Piramide::Members:
            // A driver qualifies by having a referrer, subscribers or both. One with three
            // subscribers and no referrer comes out with a null DriverParent and ChildCount 3; one
            // who was only referred gets ChildCount 0 through COALESCE. The counts are grouped
            // before the join, so they do not multiply the driver's rows.
            p.setResult(p.db.query(
                "SELECT D.UniKey, L.DriverParent, COALESCE(C.n, 0) AS ChildCount, D.TaxiNum, "
                "D.FA || ' ' || D.IM || ' ' || D.OT AS FIO FROM DRIVERS D "
                "LEFT JOIN PiramideLink L ON L.DriverChild = D.UniKey "
                "LEFT JOIN (SELECT DriverParent, COUNT(*) AS n FROM PiramideLink GROUP BY DriverParent) C "
                "ON C.DriverParent = D.UniKey WHERE L.UniKey IS NOT NULL OR C.n > 0 ORDER BY D.TaxiNum, "
                "D.UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

// JoinParams adds the period columns to the four parameters named here. Each operation code
// handled in Body is also listed under reads or writes, so a new case needs an entry in both
// places.
const db::RegisterProcedure reg{
    {"P_Piramide",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@DRIVER", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_Piramide::Periods, proc::P_Piramide::Subscribers, proc::P_Piramide::Members},
               .writes = {proc::P_Piramide::AddPeriod, proc::P_Piramide::SavePeriod,
                          proc::P_Piramide::AddSubscriber, proc::P_Piramide::RemoveSubscriber}}}};

}  // namespace
}  // namespace dorvik::procedures
