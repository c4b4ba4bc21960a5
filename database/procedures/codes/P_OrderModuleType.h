// The operation codes (@R) of P_OrderModuleType, shared by the procedure and its callers.
// Order module types: the kinds of order source with their default closing type.
#pragma once

namespace dorvik::proc::P_OrderModuleType {

enum Code : int {
    List = 1,         // the module types
    SetExitType = 3,  // a module type's default closing type
};

}  // namespace dorvik::proc::P_OrderModuleType

namespace proc = dorvik::proc;
