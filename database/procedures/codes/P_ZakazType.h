// The operation codes (@R) of P_ZakazType, shared by the procedure and its callers.
// Order types (transport types): their settings and order in the lists, their analogs, and their distribution
// circles with the extra types each circle offers an order to.
#pragma once

namespace dorvik::proc::P_ZakazType {

enum Code : int {
    List = 1,              // every type with its carrier type and its count of driver tariff groups
    Add = 2,               // a new type at the end of the list; its key comes back
    Save = 3,              // a type changed; the default type keeps its name
    TypeCircles = 4,       // one type's distribution circles, in circle order
    AddCircle = 5,         // a new circle after the type's last; its key comes back
    SaveCircle = 6,        // a circle changed
    DeleteCircle = 7,      // a circle deleted, the rest renumbered
    CircleUp = 8,          // a circle swapped with the one before it
    CircleDown = 9,        // a circle swapped with the one after it
    Delete = 10,           // a type deleted, unless it is the default or orders, drivers or tariffs name it
    Analogs = 11,          // the analogs of a type
    AddAnalog = 12,        // an analog added to a type
    DeleteAnalog = 13,     // an analog taken off a type
    Circles = 14,          // every distribution circle of every type
    MoveUp = 15,           // a type moved one place up the list
    MoveDown = 16,         // a type moved one place down the list
    ExtraTypes = 17,       // the extra types a circle offers its orders to
    AddExtraType = 18,     // an extra type added to a circle
    DeleteExtraType = 19,  // an extra type taken off a circle
};

}  // namespace dorvik::proc::P_ZakazType

namespace proc = dorvik::proc;
