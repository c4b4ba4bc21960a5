// The operation codes (@R) of P_LegalPerson, shared by the procedure and its callers.
// Legal persons (counterparties): the list, the card and its writes, the duplicate check, and what the order
// card reads of a contract's company.
#pragma once

namespace dorvik::proc::P_LegalPerson {

enum Code : int {
    List = 1,            // the list with the caller's conditions and sort
    Save = 2,            // the card of a legal person saved
    Create = 3,          // a new legal person saved from the card
    Delete = 4,          // a legal person deleted unless contracts carry it
    Duplicates = 8,      // another legal person with the same taxpayer number and reason code
    Card = 9,            // one legal person for its card
    OfContract = 10,     // the legal person of a contract
    ContractPrice = 11,  // what the contract's company pays for a price
};

}  // namespace dorvik::proc::P_LegalPerson

namespace proc = dorvik::proc;
