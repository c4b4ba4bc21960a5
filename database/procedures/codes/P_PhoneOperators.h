// The operation codes (@R) of P_PhoneOperators, shared by the procedure and its callers.
// Telephone carriers and their number patterns, which also give a number's order source and region.
#pragma once

namespace dorvik::proc::P_PhoneOperators {

enum Code : int {
    List = 1,        // the carriers, each with its number patterns
    Add = 2,         // a new blank carrier; its key comes back
    Change = 3,      // a carrier changed
    Delete = 4,      // a carrier deleted with its patterns
    Masks = 5,       // a carrier's number patterns
    AddMask = 6,     // a number pattern added
    DeleteMask = 7,  // a number pattern deleted
    MaskUp = 8,      // a pattern moved one place up
    MaskDown = 9,    // a pattern moved one place down
    Recognise = 10,  // the order source and geo region of a dialled line or number
};

}  // namespace dorvik::proc::P_PhoneOperators

namespace proc = dorvik::proc;
