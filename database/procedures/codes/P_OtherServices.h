// The operation codes (@R) of P_OtherServices, shared by the procedure and its callers.
// Extra services of an order (child seat, pets...) and their units of measure.
#pragma once

namespace dorvik::proc::P_OtherServices {

enum Code : int {
    Uncoded = 0,   // the list, as a caller that sets no code asks for it
    List = 1,      // the services with their units of measure
    Save = 2,      // a service changed
    Add = 3,       // a new service
    Delete = 4,    // a service deleted, and from the tariffs' lists
    Measures = 5,  // the units of measure
};

}  // namespace dorvik::proc::P_OtherServices

namespace proc = dorvik::proc;
