// The states of an order on the order exchange (column ZembaOrderState), as the drivers'
// server writes and compares them; the others come from the exchange as it reports them.
#pragma once

#include <string>

namespace dorvik::proc::ZembaOrderState {

enum State : int {
    OnSale = 0,             // published, no service took it yet
    Accepted = 1,           // accepted by this service
    Returned = 2,           // returned or taken back by force
    AcceptedElsewhere = 3,  // another service accepted it
    Lost = 4,               // taken elsewhere, or our acceptance was refused
};

// A state as it stands in the text of a statement that compares an order's exchange state with it.
inline std::string InSql(State s) {
    return std::to_string(static_cast<int>(s));
}

}  // namespace dorvik::proc::ZembaOrderState

namespace proc = dorvik::proc;
