// The operation codes (@R) of P_ZakazType, shared by the procedure and its callers.
// Order types.
#pragma once

namespace dorvik::proc::P_ZakazType {

enum Code : int {
    Circles = 14,  // every distribution circle of every type
};

}  // namespace dorvik::proc::P_ZakazType

namespace proc = dorvik::proc;
