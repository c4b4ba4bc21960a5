// The states of an order (column ZAKAZPLACE, table Zakaz_PLACE), as the procedures, the
// drivers' server and the web server compare them.
#pragma once

#include <string>

namespace dorvik::proc::ZakazPlace {

enum State : int {
    None = 0,           // no state: a cached order whose state the next order pass reads again
    Search = 1,         // searching for a taxi; a new order starts here
    ArrivalGiven = 2,   // arrival time given
    TaxiWaiting = 3,    // taxi waiting
    ClientRefused = 4,  // client refused
    TaxiDelayed = 5,    // taxi delayed
    NoClient = 6,       // no client
    CannotSeeCar = 7,   // the client cannot see the car
    WithClient = 8,     // on the way with the client
    ToRadio = 9,        // passed to the radio dispatcher
    ToOperator = 10,    // passed to the operator
    OnTimer = 11,       // order on timer (pre-order)
    Boarding = 12,      // boarding
    ToClient = 13,      // a driver took it and drives to the client
    Distribution = 14,  // offered to drivers by the drivers' server
    OtherService = 15,  // passed to another taxi service
    OnExchange = 17,    // our order on the order-exchange server
    Closed = 100,       // closed
};

// A state as it stands in the text of a statement that compares an order's state with it.
inline std::string InSql(State s) {
    return std::to_string(static_cast<int>(s));
}

}  // namespace dorvik::proc::ZakazPlace

namespace proc = dorvik::proc;
