// Scheduled server tasks: the task records an outside runner starts, their start types
// and the history of runs the runner writes.
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

const std::vector<ColumnDecl>& TaskColumns() {
    static const std::vector<ColumnDecl> cols{
        {"isEnabled", Kind::Flag}, {"isDefault", Kind::Flag},  {"TaskName", Kind::Text},
        {"StartType", Kind::Key},  {"TaskTime", Kind::Text},   {"TaskPeriod", Kind::Whole},
        {"TaskDay", Kind::Whole},  {"dw1", Kind::Flag},        {"dw2", Kind::Flag},
        {"dw3", Kind::Flag},       {"dw4", Kind::Flag},        {"dw5", Kind::Flag},
        {"dw6", Kind::Flag},       {"dw7", Kind::Flag},        {"SQLText", Kind::Text},
        {"Param1", Kind::Text},    {"ParamNote1", Kind::Text}, {"TimeOut", Kind::Whole},
        {"Param2", Kind::Text},    {"ParamNote2", Kind::Text}};
    return cols;
}

// The lists are wrapped, so the caller's conditions and sort name the columns as shown.
const char* const kTasks =
    "SELECT * FROM (SELECT T.*, TT.TaskTypeName FROM Tasks T LEFT JOIN TaskTypes TT ON TT.UniKey = "
    "T.StartType) Q "
    "WHERE 1=1";
const char* const kHistory =
    "SELECT * FROM (SELECT H.UniKey AS UNIKEY, H.Task, H.isOk, T.TaskName, TT.TaskTypeName, H.DateProcess, "
    "H.TimeWait, "
    "H.ResultString FROM TaskHistory H LEFT JOIN Tasks T ON T.UniKey = H.Task "
    "LEFT JOIN TaskTypes TT ON TT.UniKey = T.StartType) Q WHERE 1=1";

void Body(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    switch (p.R()) {
        case 1:
            SelectList(p, kTasks, "TaskName");
            return;
        case 2: {
            UpdateRow(p, "Tasks", TaskColumns(), {}, "UniKey = ?", {key});
            return;
        }
        case 3:
            p.setOut("@UniKey", Value(InsertRow(p, "Tasks", TaskColumns(), {}, "UniKey")));
            return;
        case 4:
            p.setResult(p.db.query("SELECT UniKey, TaskTypeName FROM TaskTypes ORDER BY UniKey"));
            return;
        case 7:
            SelectList(p, kHistory, "DateProcess");
            return;
        case 8:
            // A built-in task stays, whoever asks.
            if (p.db.exec("DELETE FROM Tasks WHERE UniKey = ? AND isDefault = 0", {key}) > 0)
                p.db.exec("DELETE FROM TaskHistory WHERE Task = ?", {key});
            return;
        case 9:
            p.setResult(p.db.query(std::string(kTasks) + " AND UniKey = ?", {key}));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_TASKS", JoinParams(ListParams(), TaskColumns()), Body,
                                 db::Codes{.reads = {1, 4, 7, 9}, .writes = {2, 3, 8}}}};

}  // namespace
}  // namespace dorvik::procedures
