// The operation codes (@R) of blacklist_up, shared by the procedure and its callers.
// The client phone directory: numbers, their types, owners, history and web code word.
#pragma once

namespace dorvik::proc::blacklist_up {

enum Code : int {
    Directory = 1,           // the phone directory; @Driver limits it to a driver's own numbers
    Add = 3,                 // a number added
    Delete = 4,              // a number deleted
    Card = 5,                // the card of a number, or of a key when one is given
    Change = 6,              // a number changed, its history kept
    LinkUser = 7,            // the number bound to an employee
    LinkLegalPerson = 8,     // the number bound to a legal person
    LinkDriver = 9,          // the number bound to a driver
    LinkVip = 10,            // the number bound to a VIP client
    UnlinkUser = 11,         // the number unbound from an employee
    UnlinkLegalPerson = 12,  // the number unbound from a legal person
    UnlinkDriver = 13,       // the number unbound from a driver
    UnlinkVip = 14,          // the number unbound from a VIP client
    PhoneTypes = 15,         // the phone types
    One = 16,                // one number by its key, or the type of a known number
    NewCodeWord = 17,        // a new web code word
    MakeMain = 18,           // the driver's main number
    AddedSince = 19,         // numbers added since the highest key a local cache holds
    LinkCard = 20,           // the number bound to a card
    UnlinkCard = 21,         // the number unbound from a card
    ChangeLog = 22,          // the changes of a number
};

}  // namespace dorvik::proc::blacklist_up

namespace proc = dorvik::proc;
