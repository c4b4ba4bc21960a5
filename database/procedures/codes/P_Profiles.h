// The operation codes (@R) of P_Profiles, shared by the procedure and its callers.
// Profiles and the rights model: the template of elements and parameters, each profile's
// values, and a profile's cash operation types.
#pragma once

namespace dorvik::proc::P_Profiles {

enum Code : int {
    NoCode = 0,           // opened without an operation code: the profiles list
    Profiles = 1,         // the profiles
    Elements = 2,         // the template's elements
    AddElement = 3,       // an element of the template
    Rights = 4,           // a profile's values, with the template's names
    ChangeElement = 5,    // an element renamed or moved
    AddParameter = 6,     // a parameter of an element
    SetRight = 7,         // one value of a profile turned on or off
    ChangeParameter = 8,  // a parameter renamed
    AddProfile = 9,       // a new profile
    DeleteProfile = 10,   // a profile with its values
    ChangeProfile = 11,   // a profile's name and settings
    DeleteElement = 12,   // an element with its parameters and values
    CashTypes = 13,       // the cash operation types of a profile
    RemoveCashType = 14,  // a cash operation type taken from a profile
    AddCashType = 15,     // a cash operation type given to a profile, once
};

}  // namespace dorvik::proc::P_Profiles

namespace proc = dorvik::proc;
