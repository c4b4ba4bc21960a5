// Additional driver charges of a tariff, by period.
#include "database/procedures/codes/P_RateDriverTaksa.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// InsertRow, UpdateRow and the parameter list in reg all take this one list, so a column added
// here is declared and written together. The SELECT text below is separate and has to be extended
// by hand. The static is built on the first call, so reg can use it during start-up.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"Rate", Kind::Key},           {"DATEIN", Kind::Time},
                                              {"DATEOUT", Kind::Time},       {"drv_taksa", Kind::Money},
                                              {"drv_percent", Kind::Number}, {"Comment", Kind::Text}};
    return cols;
}

// The text ends in a space because the callers append their WHERE directly. The left joins keep a
// charge whose creating or updating user is null or no longer found; its name then comes back
// null.
const char* kSelect =
    "SELECT T.UniKey, T.Rate, T.DATEIN, T.DATEOUT, T.drv_taksa, T.drv_percent, T.Comment, T.DateCreate, "
    "T.DateUpdate, "
    "UC.FIO AS UserCreateFIO, UU.FIO AS UserUpdateFIO FROM RateDriverTaksa T "
    "LEFT JOIN Users UC ON UC.UniKey = T.UserCreate LEFT JOIN Users UU ON UU.UniKey = T.UserUpdate ";

// The user is converted once before the switch: Add stamps it as both creator and updater, Change
// as updater only, and the reading codes ignore it.
void Body(ProcContext& p) {
    const Value user = Stored(p.in("@UserUpdate"), Kind::Key);
    switch (p.R()) {
        case proc::P_RateDriverTaksa::List:
            // UniKey settles the order of charges that start at the same DATEIN, so the list
            // doesn't shuffle between calls.
            p.setResult(p.db.query(std::string(kSelect) + "WHERE T.Rate = ? ORDER BY T.DATEIN, T.UniKey",
                                   {Value(p.in("@Rate").asInt())}));
            return;
        case proc::P_RateDriverTaksa::Add: {
            p.setOut("@UniKey", Value(InsertRow(p, "RateDriverTaksa", Columns(),
                                                {{"DateCreate", Value(p.now())},
                                                 {"DateUpdate", Value(p.now())},
                                                 {"UserCreate", user},
                                                 {"UserUpdate", user}},
                                                "UniKey")));
            return;
        }
        case proc::P_RateDriverTaksa::One:
            p.setResult(
                p.db.query(std::string(kSelect) + "WHERE T.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_RateDriverTaksa::Change: {
            // The creation date and creator are left out of the stamps, so a change keeps what Add
            // recorded.
            UpdateRow(p, "RateDriverTaksa", Columns(), {{"DateUpdate", Value(p.now())}, {"UserUpdate", user}},
                      "UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        }
        default:
            p.unknownCode();
    }
}

// @UniKey goes both ways: One and Change read it as the row to work on, Add returns the new row's
// key in it. A new code needs a case in Body and a place under reads or writes.
const db::RegisterProcedure reg{
    {"P_RateDriverTaksa",
     JoinParams({{"@R", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@UserUpdate", Type::Int}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_RateDriverTaksa::List, proc::P_RateDriverTaksa::One},
               .writes = {proc::P_RateDriverTaksa::Add, proc::P_RateDriverTaksa::Change}}}};

}  // namespace
}  // namespace dorvik::procedures
