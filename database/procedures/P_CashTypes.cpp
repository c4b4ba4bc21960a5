// Cash desks and bank accounts with their current rest: what the debit operations brought
// less what the credit ones took.
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/cash_balances.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the cash desks and works out their rest on every listing. The rest is not among these
// columns because it is never written here: List sums it from CashIn, so it follows each operation
// at once. The same columns serve the parameters, the UPDATE and the INSERT, and CheckName runs
// before both of those writes.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"CashName", Kind::Text}, {"Comments", Kind::Text}, {"IsClearing", Kind::Whole}};
    return cols;
}

void CheckName(const ProcContext& p) {
    if (p.in("@CashName").asText().empty())
        throw db::DbError("Не введено наименование кассы!");
}

// List sums the operations per desk before joining them to CashTypes, so a desk appears once, and
// one without operations shows 0 through COALESCE. Debits of 500 and credits of 200 leave a rest
// of 300. The sum takes its sign from the operation's type through an inner join, so an operation
// whose type row is gone would drop out of it.
void Body(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    switch (p.R()) {
        case proc::P_CashTypes::List:
            // The list's conditions and sort (the desks screen's) name the list's own columns.
            SelectList(
                p,
                std::string(
                    "SELECT * FROM (SELECT C.UniKey AS UNIKEY, C.CashName, C.IsClearing, C.Comments, "
                    "COALESCE(R.Rest, 0) AS Rest FROM CashTypes C LEFT JOIN (SELECT I.CashType, SUM(") +
                    kSignedSum +
                    ") AS Rest FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF GROUP BY I.CashType) R ON "
                    "R.CashType = C.UniKey) "
                    "L WHERE 1=1",
                "CashName");
            return;
        case proc::P_CashTypes::Change: {
            CheckName(p);
            UpdateRow(p, "CashTypes", Columns(), {}, "UniKey = ?", {Value(key)});
            return;
        }
        case proc::P_CashTypes::Add:
            CheckName(p);
            p.setOut("@UniKey", Value(InsertRow(p, "CashTypes", Columns(), {}, "UniKey")));
            return;
        case proc::P_CashTypes::Delete:
            // A desk with even one operation stays, since CashIn rows refer to it by CashType.
            if (!p.db.query("SELECT UniKey FROM CashIn WHERE CashType = ? LIMIT 1", {Value(key)}).empty())
                throw db::DbError("Невозможно удалить: по кассе уже проведены операции.");
            p.db.exec("DELETE FROM CashTypes WHERE UniKey = ?", {Value(key)});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_CashTypes", JoinParams(ListParams(), Columns()), Body,
     db::Codes{.reads = {proc::P_CashTypes::List},
               .writes = {proc::P_CashTypes::Change, proc::P_CashTypes::Add, proc::P_CashTypes::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
