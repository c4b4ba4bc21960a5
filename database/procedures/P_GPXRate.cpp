// Price rows of the GPS taximeter of a tariff.
#include "database/procedures/codes/P_GPXRate.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the price rows of tariffs in GPXRate: lists them for one tariff or for all, and adds,
// changes and deletes them. Columns describes the fields a caller may supply, and it serves both
// the insert and the parameter list of the registration. Save does not use it but names its own
// columns, so a new field has to be added there and in the selects by hand. Body runs one branch
// for each call, chosen by @R.
const std::vector<ColumnDecl>& Columns() {
    // A local static is built on the first call, so the list is ready when the registration below
    // asks for it during program start-up.
    static const std::vector<ColumnDecl> cols{{"Rate", Kind::Key},       {"GPXCalcType", Kind::Key},
                                              {"Price", Kind::Number},   {"ValueFrom", Kind::Number},
                                              {"ValueTo", Kind::Number}, {"ZoneKey", Kind::Key}};
    return cols;
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_GPXRate::OfRate:
            // The left joins keep a price row whose calculation type, zone or creator is not
            // found; the names are then null. Rows of one calculation type come in order of the
            // lower bound ValueFrom.
            p.setResult(p.db.query(
                "SELECT G.UniKey, G.Rate, G.GPXCalcType, C.GPXCalcTypeName, G.Price, G.ValueFrom, G.ValueTo, "
                "G.ZoneKey, "
                "Z.NAMEZONE, G.DateCreate, U.FIO FROM GPXRate G LEFT JOIN GPXCalcType C ON C.UniKey = "
                "G.GPXCalcType "
                "LEFT JOIN Zone Z ON Z.UNIKEY = G.ZoneKey LEFT JOIN Users U ON U.UniKey = G.UserCreate "
                "WHERE G.Rate = ? ORDER BY G.GPXCalcType, G.ValueFrom, G.UniKey",
                {Value(p.in("@Rate").asInt())}));
            return;
        case proc::P_GPXRate::Add: {
            // The creation time and the user are passed beside Columns because they are set only
            // when a row is added; Save leaves both alone.
            p.setOut("@UniKey", Value(InsertRow(p, "GPXRate", Columns(),
                                                {{"DateCreate", Value(p.now())},
                                                 {"UserCreate", Stored(p.in("@UserCreate"), Kind::Key)}},
                                                "UniKey")));
            return;
        }
        case proc::P_GPXRate::Save: {  // the calc type of a stored row does not change
            // Values bind by position, with the key last for the WHERE clause. The tariff of a
            // stored row stays the same too, as Rate is not among the columns set.
            p.db.exec(
                "UPDATE GPXRate SET Price = ?, ValueFrom = ?, ValueTo = ?, ZoneKey = ? WHERE UniKey = ?",
                {Stored(p.in("@Price"), Kind::Number), Stored(p.in("@ValueFrom"), Kind::Number),
                 Stored(p.in("@ValueTo"), Kind::Number), Stored(p.in("@ZoneKey"), Kind::Key),
                 Value(p.in("@UniKey").asInt())});
            return;
        }
        case proc::P_GPXRate::All:  // every row of every tariff, for the drivers' server
            // Same order as in the list of one tariff, with the tariff in front, so the rows of
            // each tariff arrive together.
            p.setResult(p.db.query(
                "SELECT UniKey, GPXCalcType, Rate, ValueFrom, ValueTo, Price, ZoneKey FROM GPXRate "
                "ORDER BY Rate, GPXCalcType, ValueFrom, UniKey"));
            return;
        case proc::P_GPXRate::Delete:
            p.db.exec("DELETE FROM GPXRate WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

// Only the parameters outside Columns are written out here; @Rate, @Price and the others that Body
// reads come from joining that list.
const db::RegisterProcedure reg{
    {"P_GPXRate",
     JoinParams({{"@R", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@UserCreate", Type::Int}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_GPXRate::OfRate, proc::P_GPXRate::All},
               .writes = {proc::P_GPXRate::Add, proc::P_GPXRate::Save, proc::P_GPXRate::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
