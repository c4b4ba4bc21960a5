// The operation codes (@R) of P_AddrTool, shared by the procedure and its callers.
// The address utility's statements: streets and houses imported from the street classifier, house
// coordinates, the zone binding of streets and houses, and the clean-up of old photo and recording rows.
#pragma once

namespace dorvik::proc::P_AddrTool {

enum Code : int {
    FindOrAddStreet = 1,           // a classifier's street found in its zone, or created there
    AddHouse = 2,                  // a house number of a street, unless the street has it
    HousesWithoutCoordinates = 3,  // houses still without coordinates, with the city to look them up in
    SetHouseCoordinates = 4,       // a house's coordinates stored
    HousesWithCoordinates = 5,     // houses with coordinates and the zone of their street
    MoveHouseToZone = 6,           // a house lying in another zone moves to its street's copy there
    BindStreetOfHouse = 7,         // a street without a zone takes its house's zone
    OldPhotos = 8,                 // photos of a period not shown as a car's picture
    OldRecordings = 9,             // recordings of a period
    DeletePhoto = 10,              // one photo row deleted
    DeleteRecording = 11,          // one recording row deleted
};

}  // namespace dorvik::proc::P_AddrTool

namespace proc = dorvik::proc;
