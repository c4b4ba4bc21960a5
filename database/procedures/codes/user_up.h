// The operation codes (@R) of user_up, shared by the procedure and its callers.
// Employees of the dispatch office: the list, the card's save with the database login, the blank employee of
// a new card, and the geo regions and transport types whose orders an employee is shown.
#pragma once

namespace dorvik::proc::user_up {

enum Code : int {
    List = 1,              // the employees with their profiles' settings, the caller's conditions and sort
    Save = 2,              // the employee card saved, with the database login
    Create = 3,            // a blank employee for a new card
    LoggedIn = 5,          // the user has logged in: the moment kept for the sessions screen
    Choice = 6,            // the employees to choose from: the working ones and the one already chosen
    DropNew = 7,           // the blank employee of a cancelled card removed
    AddGeoRegion = 8,      // a geo region added to those an employee is shown
    RemoveGeoRegion = 9,   // a geo region removed from them
    GeoRegions = 10,       // the geo regions an employee is shown
    ZakazTypes = 11,       // the transport types an employee is shown
    AddZakazType = 12,     // a transport type added to them
    RemoveZakazType = 13,  // a transport type removed from them
};

}  // namespace dorvik::proc::user_up

namespace proc = dorvik::proc;
