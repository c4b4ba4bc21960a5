// The operation code (@R) of P_clear_database, shared by the procedure and its callers.
// Deleting old data up to a date, by kind, in packs of rows.
#pragma once

namespace dorvik::proc::P_clear_database {

enum Code : int {
    Clear = 0,  // the clean-up: the procedure's only operation
};

}  // namespace dorvik::proc::P_clear_database

namespace proc = dorvik::proc;
