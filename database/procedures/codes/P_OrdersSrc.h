// The operation codes (@R) of P_OrdersSrc, shared by the procedure and its callers.
// Order sources (where an order came from) and their taxi services.
#pragma once

namespace dorvik::proc::P_OrdersSrc {

enum Code : int {
    List = 1,           // the sources with their taxi service
    Add = 2,            // a new source
    Save = 3,           // a source rewritten
    Delete = 4,         // a source not in use; else the reason
    LinkService = 5,    // a source given to one taxi service
    UnlinkService = 6,  // a source taken from a taxi service
};

}  // namespace dorvik::proc::P_OrdersSrc

namespace proc = dorvik::proc;
