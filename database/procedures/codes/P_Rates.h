// The operation codes (@R) of P_Rates, shared by the procedure and its callers.
// Tariffs: the tariff rows, their extra services and exit types, the links to taxi services
// and the driver tariffs made from a tariff.
#pragma once

namespace dorvik::proc::P_Rates {

enum Code : int {
    List = 1,               // every tariff, or a taxi service's, with its hours as text
    CreateNew = 2,          // the temporary row a new tariff is edited against
    Save = 3,               // a tariff rewritten
    Delete = 4,             // a tariff no order or driver tariff names; else the reason
    SetToDrivers = 5,       // working drivers without it get the tariff's driver tariff
    AutoServices = 6,       // the extra services every new order of the tariff gets
    AutoServiceAdd = 7,     // an extra service added to the tariff
    AutoServiceRemove = 8,  // an extra service taken from the tariff
    CloseAtDrivers = 9,     // the drivers' current tariffs of the tariff end now
    ServiceRates = 10,      // a taxi service's tariffs in their order
    LinkService = 11,       // a tariff given to a taxi service, or moved in its order
    UnlinkService = 12,     // a tariff taken from a taxi service
    TariffExitTypes = 13,   // one tariff's exit types
    ExitTypeAdd = 14,       // an exit type added to a tariff
    ExitTypeRemove = 15,    // an exit type taken from a tariff
    ExitTypes = 16,         // the exit types drivers may choose, per tariff
};

}  // namespace dorvik::proc::P_Rates

namespace proc = dorvik::proc;
