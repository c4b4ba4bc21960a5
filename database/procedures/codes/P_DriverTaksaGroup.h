// The operation codes (@R) of P_DriverTaksaGroup, shared by the procedure and its callers.
// Driver tariff groups and the driver tariff types.
#pragma once

namespace dorvik::proc::P_DriverTaksaGroup {

enum Code : int {
    Types = 1,         // the driver tariff types
    Groups = 2,        // the groups; @isEnabled limits them to enabled ones and the given group
    Change = 3,        // a group changed
    Add = 4,           // a new group; its key comes back
    Delete = 5,        // a group deleted unless drivers have it
    SetToDrivers = 7,  // the group given to the drivers matching the filter from a start on
};

}  // namespace dorvik::proc::P_DriverTaksaGroup

namespace proc = dorvik::proc;
