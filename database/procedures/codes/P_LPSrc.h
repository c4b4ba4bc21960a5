// The operation codes (@R) of P_LPSrc, shared by the procedure and its callers.
// Taxi services: the brands under which a legal person takes orders.
#pragma once

namespace dorvik::proc::P_LPSrc {

enum Code : int {
    List = 1,       // the services with their linked rows' names
    Add = 2,        // a new service
    Save = 3,       // a service's settings saved
    RateLinks = 4,  // the tariffs of every service
    Delete = 5,     // a service deleted unless orders name it
    Choice = 6,     // a picker's list: the enabled services and the one given
};

}  // namespace dorvik::proc::P_LPSrc

namespace proc = dorvik::proc;
