// The operation codes (@R) of P_Cards, shared by the procedure and its callers.
// Client cards: the list, one card, its writes, the orders it paid, generated cards, and what
// the order card and the drivers' server do with a card on an order.
#pragma once

namespace dorvik::proc::P_Cards {

enum Code : int {
    List = 1,         // the cards with a number, with the caller's conditions
    Create = 2,       // a new card without a number yet
    Save = 3,         // a card saved; a number empty or another card's is refused
    Delete = 4,       // a card that paid no order and is bound to no number
    PaidOrders = 5,   // the orders the card paid
    One = 6,          // one card
    ByNumber = 7,     // a card by its number
    Balance = 8,      // one card again, for its balance
    PayOrder = 9,     // the card pays the order
    StopPaying = 10,  // the card no longer pays the order
    Generate = 11,    // cards with random unique numbers
};

}  // namespace dorvik::proc::P_Cards

namespace proc = dorvik::proc;
