// Scheduled server tasks: the task records an outside runner starts, their start types
// and the history of runs the runner writes.
#include "database/procedures/codes/P_TASKS.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Serves the task records, their start types and the run history through one procedure, with Body
// choosing the operation by code. Two wrapped SELECTs feed the lists, and the one for tasks is
// reused to fetch a single record. The column list here supplies both the parameters and the
// fields written on add and change, so those stay in step. Nothing here starts a task.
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
// The outer joins keep a run in the list even when its task or start type no longer exists; the
// names are then NULL. The closing WHERE 1=1 lets further conditions be appended with AND.
const char* const kHistory =
    "SELECT * FROM (SELECT H.UniKey AS UNIKEY, H.Task, H.isOk, T.TaskName, TT.TaskTypeName, H.DateProcess, "
    "H.TimeWait, "
    "H.ResultString FROM TaskHistory H LEFT JOIN Tasks T ON T.UniKey = H.Task "
    "LEFT JOIN TaskTypes TT ON TT.UniKey = T.StartType) Q WHERE 1=1";

void Body(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_TASKS::List:
            SelectList(p, kTasks, "TaskName");
            return;
        case proc::P_TASKS::Change: {
            UpdateRow(p, "Tasks", TaskColumns(), {}, "UniKey = ?", {key});
            return;
        }
        case proc::P_TASKS::Add:
            // The caller gets the key of the new task back in @UniKey.
            p.setOut("@UniKey", Value(InsertRow(p, "Tasks", TaskColumns(), {}, "UniKey")));
            return;
        case proc::P_TASKS::StartTypes:
            p.setResult(p.db.query("SELECT UniKey, TaskTypeName FROM TaskTypes ORDER BY UniKey"));
            return;
        case proc::P_TASKS::History:
            SelectList(p, kHistory, "DateProcess");
            return;
        // The history goes only after the task row was really deleted. For a built-in task or an
        // unknown key the first statement removes no row, so the history stays as well. A NULL in
        // isDefault does not equal 0 and also keeps the task.
        case proc::P_TASKS::Delete:
            // A built-in task stays, whoever asks.
            if (p.db.exec("DELETE FROM Tasks WHERE UniKey = ? AND isDefault = 0", {key}) > 0)
                p.db.exec("DELETE FROM TaskHistory WHERE Task = ?", {key});
            return;
        case proc::P_TASKS::One:
            // The wrapping makes the bare UniKey unambiguous: the outer query sees only the task's
            // key, not the one of the joined type.
            p.setResult(p.db.query(std::string(kTasks) + " AND UniKey = ?", {key}));
            return;
        default:
            p.unknownCode();
    }
}

// A field added to TaskColumns() becomes a parameter here and is written by both Add and Change,
// so the Tasks table needs a column of that name.
const db::RegisterProcedure reg{
    {"P_TASKS", JoinParams(ListParams(), TaskColumns()), Body,
     db::Codes{.reads = {proc::P_TASKS::List, proc::P_TASKS::StartTypes, proc::P_TASKS::History,
                         proc::P_TASKS::One},
               .writes = {proc::P_TASKS::Change, proc::P_TASKS::Add, proc::P_TASKS::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
