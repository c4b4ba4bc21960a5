// The operation codes (@R) of P_ZakazPlace, shared by the procedure and its callers.
// Order states: the list, the state editor, the states a driver may switch to and the consoles' choice.
#pragma once

namespace dorvik::proc::P_ZakazPlace {

enum Code : int {
    List = 1,             // the order states
    Change = 2,           // the state editor's OK
    NextStates = 3,       // the states a driver may switch an order to from a state
    AddNextState = 4,     // a state a driver may switch to added
    DeleteNextState = 5,  // a state a driver may switch to removed
    ConsoleStates = 6,    // the states of a console: the profile's choice and the default
    SetConsoleState = 7,  // a profile's choice of a state for a console
};

}  // namespace dorvik::proc::P_ZakazPlace

namespace proc = dorvik::proc;
