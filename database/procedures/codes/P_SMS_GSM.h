// The operation codes (@R) of P_SMS_GSM, shared by the procedure and its callers.
// The SMS service's side of the SMS queue.
#pragma once

namespace dorvik::proc::P_SMS_GSM {

enum Code : int {
    StoreReceived = 3,   // a received SMS
    SetState = 4,        // a queued SMS's state
    Delivered = 5,       // a delivery receipt: delivered
    NotDelivered = 6,    // a delivery receipt: not delivered
    Waiting = 7,         // outgoing SMS waiting to be sent, urgent ones first
    DeviceState = 8,     // a device's state
    StoreMessageId = 9,  // the message id an SMPP centre gave an accepted part
};

}  // namespace dorvik::proc::P_SMS_GSM

namespace proc = dorvik::proc;
