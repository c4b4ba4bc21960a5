// Cash operation types and the debit/credit kinds. Predefined types belong to the system:
// they are neither changed nor deleted, and a type that operations use stays.
#include "database/procedures/codes/P_CashInT.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the list of cash operation types. Body picks a branch by the @R code; Save and Add pass
// CheckName first, and Save and Delete ask Predefined whether the row may be touched. This column
// list feeds the declared parameters, the UPDATE and the INSERT alike, so a column added here
// reaches all three, while the SELECT of the list is written by hand. IsDefault is left out of it
// on purpose of the same rule: a caller cannot set that mark through Save.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"CashInName", Kind::Text},
                                              {"Comments", Kind::Text},
                                              {"Percents", Kind::Number},
                                              {"DbKr", Kind::Key},
                                              {"IsClearing", Kind::Whole}};
    return cols;
}

// Called before both writes, so a type gets neither an empty name nor the debit/credit kind 0.
void CheckName(const ProcContext& p) {
    if (p.in("@CashInName").asText().empty())
        throw db::DbError("Не введено наименование операции!");
    if (p.in("@DbKr").asInt() == 0)
        throw db::DbError("Не введен тип операции!");
}

// A key with no row counts as not predefined; the empty test comes first so that no column is read
// from a missing row.
bool Predefined(ProcContext& p, long long key) {
    db::Recordset r = p.db.query("SELECT IsDefault FROM CashInT WHERE UniKey = ?", {Value(key)});
    return !r.empty() && r["IsDefault"].asBool();
}

void Body(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    switch (p.R()) {
        case proc::P_CashInT::List:
            SelectList(
                p,
                "SELECT T.UniKey, T.IsDefault, T.CashInName, T.DbKr, K.DbKrName, T.Percents, T.IsClearing, "
                "T.Comments FROM CashInT T LEFT JOIN DbKr K ON K.UniKey = T.DbKr WHERE 1=1",
                "T.UniKey");
            return;
        case proc::P_CashInT::Save:
            CheckName(p);
            if (Predefined(p, key))
                throw db::DbError("Невозможно изменить предустановленную операцию.");
            UpdateRow(p, "CashInT", Columns(), {}, "UniKey = ?", {Value(key)});
            return;
        case proc::P_CashInT::Add:
            CheckName(p);
            // IsDefault is written as 0, which keeps the new type open to later Save and Delete
            // calls.
            p.setOut("@UniKey",
                     Value(InsertRow(p, "CashInT", Columns(), {{"IsDefault", Value(0)}}, "UniKey")));
            return;
        case proc::P_CashInT::Delete:
            if (Predefined(p, key))
                throw db::DbError("Невозможно удалить предустановленную операцию.");
            // CashIn refers to its type through TYPEOF; one such row is enough to refuse, hence
            // LIMIT 1.
            if (!p.db.query("SELECT UniKey FROM CashIn WHERE TYPEOF = ? LIMIT 1", {Value(key)}).empty())
                throw db::DbError("Невозможно удалить: операция этого типа уже проведена.");
            // The ProfileCashInT rows go before the type they name, so none is left pointing at a
            // missing type.
            p.db.exec("DELETE FROM ProfileCashInT WHERE CashInT = ?", {Value(key)});
            p.db.exec("DELETE FROM CashInT WHERE UniKey = ?", {Value(key)});
            return;
        case proc::P_CashInT::DbKr:
            p.setResult(p.db.query("SELECT UniKey, DbKrName FROM DbKr ORDER BY UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_CashInT", JoinParams(ListParams(), Columns()), Body,
     db::Codes{.reads = {proc::P_CashInT::List, proc::P_CashInT::DbKr},
               .writes = {proc::P_CashInT::Save, proc::P_CashInT::Add, proc::P_CashInT::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
