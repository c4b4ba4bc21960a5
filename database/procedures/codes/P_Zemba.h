// The operation codes (@R) of P_Zemba, shared by the procedure and its callers.
// The order exchange.
#pragma once

namespace dorvik::proc::P_Zemba {

enum Code : int {
    SaveForeign = 2,         // an order of another service saved
    OrderState = 10,         // an order's state on the exchange
    CommandDone = 11,        // a command done
    NewCarrierType = 13,     // a carrier type of the exchange's directory added
    RenameCity = 14,         // a city of the exchange's directory renamed
    NewCity = 15,            // a city of the exchange's directory added
    UpdateTaxi = 16,         // a taxi service of the exchange's directory changed
    NewTaxi = 17,            // a taxi service of the exchange's directory added
    RenameCarrierType = 18,  // a carrier type of the exchange's directory renamed
    ForeignReturned = 25,    // another service's order returned
    AcceptFailed = 28,       // an order could not be accepted
    SetStates = 29,          // an order's exchange states
    SaveTariff = 30,         // a tariff saved
    Published = 31,          // an own order published
    TakenElsewhere = 32,     // an own order taken by another service
    Accepted = 106,          // an order accepted
};

}  // namespace dorvik::proc::P_Zemba

namespace proc = dorvik::proc;
