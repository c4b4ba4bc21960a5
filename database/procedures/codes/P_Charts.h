// The operation codes (@R) of P_Charts, shared by the procedure and its callers.
// Chart kinds: a name and the query that counts what the chart shows over a period.
#pragma once

namespace dorvik::proc::P_Charts {

enum Code : int {
    List = 1,  // the chart kinds
    Add = 2,   // a new kind
    Save = 3,  // a kind's name and query
    Run = 5,   // a kind's figures over a period
};

}  // namespace dorvik::proc::P_Charts

namespace proc = dorvik::proc;
