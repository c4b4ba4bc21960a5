// The operation codes (@R) of P_PackCodes, shared by the procedure and its callers.
// PIN codes of contracts' code packs: the packs and their codes, the journal of codes typed on
// the web, and what the order card, the drivers and passengers do with a code.
#pragma once

namespace dorvik::proc::P_PackCodes {

enum Code : int {
    Packs = 1,            // a contract's packs with their code counts
    SavePack = 2,         // a pack's handing over and remarks rewritten
    MakePack = 3,         // a pack of so many codes without a period
    DeletePack = 4,       // a pack none of whose codes paid an order; else the reason
    PackCodes = 5,        // a pack's codes with the orders they paid
    EnableCode = 6,       // one code blocked or unblocked
    PrintCodes = 7,       // a pack's codes with its contract, for printing
    Check = 8,            // whether a code can pay an order; the reason when not
    Take = 10,            // a code taken by an order, or freed
    MakePeriodPack = 11,  // a pack of so many codes for each day of a period
    BindOrder = 12,       // an order paid by a contract (and its code)
    Journal = 13,         // the journal of codes typed on the web
    WebCheck = 14,        // a web request's code: unknown when it cannot pay
    UnbindOrder = 15,     // an order no longer paid by its contract
    DisablePack = 16,     // every code of a pack blocked
    ApplyToOrder = 17,    // a PIN a driver applies to his order
    PassengerAsks = 30,   // a passenger's application asks about a PIN
};

}  // namespace dorvik::proc::P_PackCodes

namespace proc = dorvik::proc;
