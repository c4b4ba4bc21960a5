// The operation codes (@R) of P_Drivers_Actions, shared by the procedure and its callers.
// Driver events the drivers' server and the desktop program write: logins, going offline, journal entries,
// queues, messages and what drivers do with orders.
#pragma once

namespace dorvik::proc::P_Drivers_Actions {

enum Code : int {
    Bans = 1,                // the bans of a driver
    BanBegin = 2,            // a driver banned
    BanEnd = 3,              // a driver's ban lifted
    SetOnline = 10,          // a driver put online or offline by an operator
    ForgetSilent = 21,       // drivers not heard of for @UniKey minutes leave the operators' list
    TakeOrder = 22,          // the driver accepted an offered order or took one from the free list
    SetOrderState = 23,      // the driver set his order's state (and price)
    MoveToPlace = 24,        // the driver stands at another place: the end of its queue
    MessageJournal = 26,     // the message journal
    DriverMessage = 27,      // a message from the driver
    LockMessage = 28,        // a driver's message being read
    OneMessage = 29,         // one message of the journal
    NewMessage = 30,         // a new message to the driver; the drivers' server delivers it
    MessageHandled = 31,     // an incoming message handled
    MessageAgain = 32,       // delivered again
    GiveOrderBack = 33,      // the driver gave his order back: it is offered again
    OrderReason = 34,        // a reason or remark about an order, kept in the order's history
    QueueUp = 40,            // the operator moves a driver one place up
    QueueDown = 41,          // the operator moves a driver one place down
    ToQueueEnd = 42,         // to the end of the queue of the driver's zone
    Login = 43,              // logged in from the application
    SetFree = 44,            // the driver is free or busy
    Position = 45,           // the driver's position
    Offline = 46,            // connection closed: offline
    Alarm = 47,              // the driver pressed the alarm button
    Journal = 48,            // journal entry
    ReservePreOrder = 49,    // the driver reserved a pre-order: it keeps its state and he stays free
    CurrentOrder = 50,       // the driver's current order (0: none, and he is free again)
    QueueStart = 52,         // to the start of the queue
    ChangedSince = 53,       // drivers changed since @time
    Odometer = 56,           // odometer readings of the order the driver holds
    OffersMissed = 57,       // too many offers missed: to the end of the queue
    ReservationLapsed = 58,  // a reserved pre-order its driver did not confirm: back without driver
};

// What a journal entry (@JournalType) records; DriverJournalTypes holds their names.
enum JournalType : int {
    LoggedIn = 1,                   // the driver logged in
    Disconnected = 2,               // his connection closed
    OfferRefused = 3,               // he refused an offer
    OfferTakenBack = 4,             // an offer he had received, taken back by the distribution
    OrderGivenBack = 5,             // he gave his current order back
    OfferAccepted = 6,              // he accepted an offer
    FreeOrderTaken = 7,             // he took an order from the free list
    OfferSkipped = 8,               // he skipped an offer
    OfferNotReceivedTakenBack = 9,  // an offer his application never confirmed, taken back
    QueueEndOnZoneChange = 10,      // to the end of the queue of the zone he moved to
    ZoneChanged = 11,               // he changed his parking
    QueueEndForMisses = 12,         // to the end of the queue for the offers he missed
    QueueEndForDisconnects = 13,    // to the end of the queue for leaving with offers
    AlarmPressed = 14,              // he pressed the alarm button
};

}  // namespace dorvik::proc::P_Drivers_Actions

namespace proc = dorvik::proc;
