// The order side of the passengers' web protocol: the web orders cache of the process, the
// passenger side the drivers' server answers offers through, and the commands about
// orders and drivers (their table is OrderSideWebCommands()).
#pragma once

#include "mobgate/frame/passenger_side.h"
#include "mobgate/web/web_orders.h"

namespace mobgate {

// The process's web orders, on the main worker thread.
web::WebOrders& WebOrderCache();
// Where the drivers' server sends the answers to passengers' offers.
PassengerSide& WebPassengerSide();

}  // namespace mobgate
