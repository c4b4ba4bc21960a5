// The operation codes (@R) of P_HOUSE, shared by the procedure and its callers.
// Houses and named objects of a street row with their coordinates and zone.
#pragma once

namespace dorvik::proc::P_HOUSE {

enum Code : int {
    OfStreet = 1,  // the houses of one street row
    Change = 2,    // a house renamed or moved; nothing comes back when the street has that name already
    Add = 3,       // a new house in its street's zone; nothing comes back when the street has it already
    Delete = 4,    // the listed houses deleted
    PickupPosition = 5,  // where a driver picked a passenger up
    Find = 6,            // a house of a street named as the operator typed it, in a region or any
    MoveToStreet = 7,    // the listed houses moved to another street row and into its zone
};

}  // namespace dorvik::proc::P_HOUSE

namespace proc = dorvik::proc;
