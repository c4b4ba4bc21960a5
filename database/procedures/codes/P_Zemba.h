// The operation codes (@R) of P_Zemba, shared by the procedure and its callers.
// The order exchange: its journal of orders, the commands queued for the exchange's client, its directories
// of cities, carrier types and taxi services, and what the client reports back about orders.
#pragma once

namespace dorvik::proc::P_Zemba {

enum Code : int {
    Journal = 1,             // the journal of the exchange's orders, newest first
    SaveForeign = 2,         // an order of another service saved
    OrderCommand = 3,        // a command about another service's order queued for the exchange
    TaxiServices = 4,        // the taxi services of the exchange's directory
    CarrierTypes = 5,        // the carrier types of the exchange's directory
    TakeBack = 7,            // an own order taken back from the exchange
    OnSale = 8,              // the orders on sale that nobody took yet, newest first
    OrderState = 10,         // an order's state on the exchange
    CommandDone = 11,        // a command done
    NewCarrierType = 13,     // a carrier type of the exchange's directory added
    RenameCity = 14,         // a city of the exchange's directory renamed
    NewCity = 15,            // a city of the exchange's directory added
    UpdateTaxi = 16,         // a taxi service of the exchange's directory changed
    NewTaxi = 17,            // a taxi service of the exchange's directory added
    RenameCarrierType = 18,  // a carrier type of the exchange's directory renamed
    GiveBack = 24,           // another service's order given back to the exchange
    ForeignReturned = 25,    // another service's order returned
    Publish = 27,            // an own order published on the exchange
    AcceptFailed = 28,       // an order could not be accepted
    SetStates = 29,          // an order's exchange states
    SaveTariff = 30,         // a tariff saved
    Published = 31,          // an own order published
    TakenElsewhere = 32,     // an own order taken by another service
    Accepted = 106,          // an order accepted
};

}  // namespace dorvik::proc::P_Zemba

namespace proc = dorvik::proc;
