// The operation codes (@R) of P_TASKS, shared by the procedure and its callers.
// Scheduled server tasks: the tasks an outside runner starts, their start types and their runs.
#pragma once

namespace dorvik::proc::P_TASKS {

enum Code : int {
    List = 1,        // the scheduled tasks
    Change = 2,      // a task changed
    Add = 3,         // a new task; its key comes back
    StartTypes = 4,  // the start types of tasks
    History = 7,     // the runs the outside runner wrote
    Delete = 8,      // a task deleted unless it is built in
    One = 9,         // one task
};

}  // namespace dorvik::proc::P_TASKS

namespace proc = dorvik::proc;
