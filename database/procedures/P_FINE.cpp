// Fines taken from drivers: the list and the kinds of fine.
#include "database/procedures/codes/P_FINE.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

// Serves the catalogue of fines in FINE and the charges in FineBase through one procedure, with
// Body choosing the branch by the code from p.R(). The column list here is shared: Add and Change
// write the catalogue through it, and the registration turns it into parameters, so the three stay
// in step. Both writes pass CheckFine first. Charges go in by two routes, one taking the driver
// from the order and one taking the driver from the caller, and OrderFines reads both back.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"FineName", Kind::Text},       {"Comment", Kind::Text},   {"FineType", Kind::Key},
        {"Price", Kind::Money},         {"isEnabled", Kind::Flag}, {"TimeStart", Kind::Whole},
        {"DateIn", Kind::Time},         {"DateOut", Kind::Time},   {"Zakaz_Place_Start", Kind::Key},
        {"Zakaz_Place_End", Kind::Key},
    };
    return cols;
}

// Throws before Add or Change touches the table, so a rejected fine leaves no partial write. The
// name is checked first, so when both are missing only the name is reported.
void CheckFine(const ProcContext& p) {
    if (p.in("@FineName").asText().empty())
        throw db::DbError("Не введено наименование штрафа!");
    if (p.in("@FineType").asInt() == 0)
        throw db::DbError("Не введен вид штрафа!");
}

// Turns a key of 0 into NULL, so that "no user" is not stored as a reference to row 0: null and 0
// both give NULL, 7 gives 7.
db::Value NullKey(const db::Value& v) {
    return v.isNull() || v.asInt() == 0 ? db::Value() : db::Value(v.asInt());
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_FINE::List:
            // ZAKAZ_PLACE is joined twice because a fine has separate start and end places. The
            // left joins keep fines whose type or places have no match. WHERE 1=1 holds for every
            // row, so further conditions can follow it with AND.
            SelectList(
                p,
                "SELECT FF.UniKey, FF.isEnabled, FF.FineType, T.FineTypeName, FF.FineName, FF.Price, "
                "FF.Comment, FF.DateIn, "
                "FF.DateOut, FF.TimeStart, FF.Zakaz_Place_Start, FF.Zakaz_Place_End, ZS.PLACE_NAME AS "
                "PLACE_NAME_START, "
                "ZE.PLACE_NAME AS PLACE_NAME_END FROM FINE FF LEFT JOIN FineType T ON T.UniKey = FF.FineType "
                "LEFT JOIN ZAKAZ_PLACE ZS ON ZS.ZPLACE = FF.Zakaz_Place_Start "
                "LEFT JOIN ZAKAZ_PLACE ZE ON ZE.ZPLACE = FF.Zakaz_Place_End WHERE 1=1",
                "FF.FineType");
            return;
        case proc::P_FINE::FineTypes:
            p.setResult(p.db.query("SELECT UniKey, FineTypeName FROM FineType ORDER BY UniKey"));
            return;
        case proc::P_FINE::Add:
            CheckFine(p);
            p.setOut("@UniKey", db::Value(InsertRow(p, "FINE", Columns(), {}, "UniKey")));
            return;
        case proc::P_FINE::Change: {
            CheckFine(p);
            UpdateRow(p, "FINE", Columns(), {}, "UniKey = ?", {db::Value(p.in("@UniKey").asInt())});
            return;
        }
        case proc::P_FINE::OrderFines:  // the fines of an order
            // A charge made by ChargeRemovedDriver has a NULL Fine, so the join finds no name and
            // its Comment is shown instead. UniKey settles the order of charges with equal dates.
            p.setResult(
                p.db.query("SELECT FB.UniKey, COALESCE(FF.FineName, FB.Comment) AS FineName, FB.DateCreate, "
                           "FB.SumFine, FB.Fine, FB.Driver "
                           "FROM FineBase FB LEFT JOIN FINE FF ON FF.UniKey = FB.Fine WHERE FB.Zakaz = ? "
                           "ORDER BY FB.DateCreate, FB.UniKey",
                           {db::Value(p.in("@BASE").asInt())}));
            return;
        case proc::P_FINE::ChargeOrder:  // a fine of a kind, charged to the order's driver
            // The driver is read from the order's own row, so nothing is inserted when no order
            // has this key. The order key is bound twice, first as the stored Zakaz and last for
            // the WHERE. The sum comes from the caller, not from FINE.Price: order 50, fine 3 and
            // price 200 store SumFine 200 whatever the catalogue says.
            p.db.exec(
                "INSERT INTO FineBase (Zakaz, Fine, Driver, SumFine, UserKey, DateCreate) "
                "SELECT ?, ?, Driver, ?, ?, ? FROM base WHERE UniKey = ?",
                {db::Value(p.in("@BASE").asInt()), db::Value(p.in("@UNIKEY").asInt()),
                 db::Value(p.in("@PRICE").asCurrency()), NullKey(p.in("@UserKey")), db::Value(p.now()),
                 db::Value(p.in("@BASE").asInt())});
            return;
        case proc::P_FINE::DeleteCharge:
            // Here the key is that of a FineBase row, whereas in ChargeOrder it is that of the
            // fine in FINE.
            p.db.exec("DELETE FROM FineBase WHERE UniKey = ?", {db::Value(p.in("@UNIKEY").asInt())});
            return;
        case proc::P_FINE::ChargeRemovedDriver:  // the fine of a driver taken off the order
            // The driver comes from the caller, since the order no longer names the one taken off.
            // Fine stays NULL, which makes the comment the only description of the charge.
            p.db.exec(
                "INSERT INTO FineBase (Zakaz, Fine, Driver, SumFine, Comment, UserKey, DateCreate) "
                "VALUES (?, NULL, ?, ?, ?, ?, ?)",
                {db::Value(p.in("@BASE").asInt()), db::Value(p.in("@Driver").asInt()),
                 db::Value(p.in("@PRICE").asCurrency()), db::Value(p.in("@Comment").asText()),
                 NullKey(p.in("@UserKey")), db::Value(p.now())});
            return;
        default:
            p.unknownCode();
    }
}

// Each code handled in Body stands in exactly one of the two lists, so a new case needs its place
// here as well.
const db::RegisterProcedure reg{
    {"P_FINE",
     JoinParams(ListParams({{"@BASE", Type::Int},
                            {"@PRICE", Type::Currency},
                            {"@Driver", Type::Int},
                            {"@UserKey", Type::Int},
                            {"@Comment", Type::Text}}),
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_FINE::List, proc::P_FINE::FineTypes, proc::P_FINE::OrderFines},
               .writes = {proc::P_FINE::Add, proc::P_FINE::Change, proc::P_FINE::ChargeOrder,
                          proc::P_FINE::DeleteCharge, proc::P_FINE::ChargeRemovedDriver}}}};

}  // namespace
}  // namespace dorvik::procedures
