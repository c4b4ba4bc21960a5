// The operation codes (@R) of P_Cards, shared by the procedure and its callers.
// Client cards.
#pragma once

namespace dorvik::proc::P_Cards {

enum Code : int {
    ByNumber = 7,     // a card by its number
    PayOrder = 9,     // the card pays the order
    StopPaying = 10,  // the card no longer pays the order
};

}  // namespace dorvik::proc::P_Cards

namespace proc = dorvik::proc;
