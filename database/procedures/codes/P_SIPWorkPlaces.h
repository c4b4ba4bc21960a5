// The operation codes (@R) of P_SIPWorkPlaces, shared by the procedure and its callers.
// The call journal as the telephony panels write it, the voice robot's tasks and the soft-phone workplaces.
#pragma once

namespace dorvik::proc::P_SIPWorkPlaces {

enum Code : int {
    Workplaces = 1,          // the soft-phone workplaces, for dialling a colleague
    SetWorkplaceOnline = 2,  // a workplace goes on or off line; its first time adds it
    CallBegins = 3,          // a call begins: its journal row, whose key comes back
    CallJournal = 4,         // the operators' call journal
    SetCallState = 5,        // a call's state: answered, ended and its length
    ClearCallJournal = 6,    // the call journal emptied
    SetCallOrder = 7,        // the order a call led to
    RobotJournal = 10,       // the voice robot's tasks
    SetRobotState = 11,      // a robot task called again or cancelled
    CallStateNames = 12,     // the names of the call states
    SetRecording = 13,       // the file a call was recorded in
};

}  // namespace dorvik::proc::P_SIPWorkPlaces

namespace proc = dorvik::proc;
