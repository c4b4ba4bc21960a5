// The operation codes (@R) of P_DriverTaksaItem, shared by the procedure and its callers.
// Items of a driver tariff group and the time windows of an item.
#pragma once

namespace dorvik::proc::P_DriverTaksaItem {

enum Code : int {
    List = 1,     // the items of a group
    Add = 2,      // a new item of a group
    Save = 3,     // an item changed
    One = 4,      // one item with who changed it last
    Delete = 5,   // an item deleted unless drivers have its group
    AddTime = 7,  // a time window of an item
    Times = 8,    // the time windows of an item
};

}  // namespace dorvik::proc::P_DriverTaksaItem

namespace proc = dorvik::proc;
