// The operation codes (@R) of P_SMS, shared by the procedure and its callers.
// SMS of the office: the journal, the SMS card, new outgoing SMS, their states and their links to orders.
#pragma once

namespace dorvik::proc::P_SMS {

enum Code : int {
    List = 1,          // the SMS journal
    Change = 2,        // an SMS changed: number, text, state, priority and channel
    Add = 3,           // a new outgoing SMS; its key comes back
    SetState = 4,      // an SMS's state
    StateNames = 5,    // the names of the SMS states
    Queue = 6,         // what waits for an operator: incoming SMS, web requests, drivers' messages and photos
    One = 7,           // one SMS
    LinkOrder = 8,     // an SMS linked to an order
    UnlinkOrder = 10,  // an SMS's link to an order removed
    SetParent = 11,    // the SMS an SMS answers
    Conversation = 12,  // the SMS of a conversation: its chain and the others of the same number
    Lock = 20,          // an SMS being answered: its lock taken or freed
};

}  // namespace dorvik::proc::P_SMS

namespace proc = dorvik::proc;
