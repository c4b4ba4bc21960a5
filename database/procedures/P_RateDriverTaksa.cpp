// Additional driver charges of a tariff, by period.
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"Rate", Kind::Key},           {"DATEIN", Kind::Time},
                                              {"DATEOUT", Kind::Time},       {"drv_taksa", Kind::Money},
                                              {"drv_percent", Kind::Number}, {"Comment", Kind::Text}};
    return cols;
}

const char* kSelect =
    "SELECT T.UniKey, T.Rate, T.DATEIN, T.DATEOUT, T.drv_taksa, T.drv_percent, T.Comment, T.DateCreate, "
    "T.DateUpdate, "
    "UC.FIO AS UserCreateFIO, UU.FIO AS UserUpdateFIO FROM RateDriverTaksa T "
    "LEFT JOIN Users UC ON UC.UniKey = T.UserCreate LEFT JOIN Users UU ON UU.UniKey = T.UserUpdate ";

void Body(ProcContext& p) {
    const Value user = Stored(p.in("@UserUpdate"), Kind::Key);
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(std::string(kSelect) + "WHERE T.Rate = ? ORDER BY T.DATEIN, T.UniKey",
                                   {Value(p.in("@Rate").asInt())}));
            return;
        case 2: {
            p.setOut("@UniKey", Value(InsertRow(p, "RateDriverTaksa", Columns(),
                                                {{"DateCreate", Value(p.now())},
                                                 {"DateUpdate", Value(p.now())},
                                                 {"UserCreate", user},
                                                 {"UserUpdate", user}},
                                                "UniKey")));
            return;
        }
        case 3:
            p.setResult(
                p.db.query(std::string(kSelect) + "WHERE T.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case 4: {
            UpdateRow(p, "RateDriverTaksa", Columns(), {{"DateUpdate", Value(p.now())}, {"UserUpdate", user}},
                      "UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_RateDriverTaksa",
                                 JoinParams({{"@R", Type::Int},
                                             {"@SelectOrder", Type::Text, db::Direction::InOut},
                                             {"@UniKey", Type::Int, db::Direction::InOut},
                                             {"@UserUpdate", Type::Int}},
                                            Columns()),
                                 Body, db::Codes{.reads = {1, 3}, .writes = {2, 4}}}};

}  // namespace
}  // namespace dorvik::procedures
