// The operation codes (@R) of P_WEB, shared by the procedure and its callers.
// Passengers' web order requests: the list, the operator's corrections, the order made of a request, the
// recycle bin, the web states and the soft lock of a request being processed.
#pragma once

namespace dorvik::proc::P_WEB {

enum Code : int {
    List = 1,            // the requests with the caller's conditions and sort
    Save = 2,            // the operator's corrections saved
    States = 5,          // the web states by their own names
    One = 7,             // one request
    LinkOrder = 8,       // an order was made of the request
    Recycle = 9,         // the request goes to the recycle bin
    Delete = 10,         // the request and its requirements deleted
    Lock = 20,           // the soft lock of a request being processed taken or given back
    RenameState = 21,    // a web state renamed
    AddState = 22,       // a new web state
    DeleteState = 23,    // a web state deleted unless some order state still sets it
    OfOrder = 24,        // the request an order was made of
    RequestStates = 25,  // the web states as a request reads them
};

}  // namespace dorvik::proc::P_WEB

namespace proc = dorvik::proc;
