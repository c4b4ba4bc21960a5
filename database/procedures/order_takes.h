// How an order becomes a driver's: by his answer to an offer, a take from the free list, the
// distribution's automatic assignment, or a reservation of a pre-order.
#pragma once

#include <cstdint>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

enum class TakeKind {
    Trip,         // the order is his to carry out now: state 13, the trip's start noted
    Reservation,  // a pre-order reserved: it keeps its state until its time comes
};

// Gives the order to the driver with his call sign, so that the consoles show it and a card
// saved over the order keeps him. Only an order that is not closed, that no other driver
// holds, and that no live lock holds: a driver and an operator never write one order at
// once. The rows changed, 0 or 1.
std::int64_t GiveOrderToDriver(db::ProcContext& p, const db::Value& order, const db::Value& driver,
                               TakeKind kind);

}  // namespace dorvik::procedures
