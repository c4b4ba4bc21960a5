// The operation codes (@R) of P_DriverDocs, shared by the procedure and its callers.
// Waybills: the document under which a driver takes a car out for the day.
#pragma once

namespace dorvik::proc::P_DriverDocs {

enum Code : int {
    List = 1,        // the waybills
    Add = 2,         // a new waybill
    One = 3,         // one waybill
    Save = 4,        // a waybill rewritten
    Delete = 5,      // a waybill
    NextNumber = 6,  // the next number of a series
};

}  // namespace dorvik::proc::P_DriverDocs

namespace proc = dorvik::proc;
