// The operation codes (@R) of P_Orders_List, shared by the procedure and its callers.
// The orders a driver drove.
#pragma once

namespace dorvik::proc::P_Orders_List {

enum Code : int {
    OfDriver = 1,  // a driver's last orders
};

}  // namespace dorvik::proc::P_Orders_List

namespace proc = dorvik::proc;
