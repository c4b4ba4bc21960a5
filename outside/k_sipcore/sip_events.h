// Event codes the SIP library writes into the program's pipe (the first parameter of
// message 3024), shared by the library, its peer tool and their tests.
#pragma once

namespace k_sipcore {

enum EventCode : int {
    kRegistered = 1,        // the account is registered on the server
    kDisconnected = 2,      // the server refused the account or dropped it
    kIncoming = 3,          // a call rings on the line
    kOutgoingProgress = 4,  // our INVITE is on its way
    kOutgoingRinging = 5,   // the far end rings
    kAnswered = 6,          // the line talks
    kEndedByFarEnd = 7,
    kEndedByUs = 8,
    kHeld = 13,
    kResumed = 14,
    kRedirecting = 15,      // a transfer of the line started
    kTransferRinging = 16,  // the transfer's target rings
    kErrorEnded = 18,       // the call failed (busy, declined, unreachable...)
    kTransferRefused = 19,  // the far end refused to transfer; text: the reason
    kTransferFailed = 20,   // the transfer's target could not be reached; text: the reason
    kDtmfReceived = 21,     // the far end sent a key; text: the key ("*" for the star)
    kMediaLost = 22,        // the stack ended the call: no audio from the far end for the media time-out
};

// Seconds without audio from the far end before the stack gives a call up (INIT_TRANSPORT's
// MEDIA_TIMEOUT changes it).
constexpr long kDefaultMediaTimeout = 3600;

// Lines a library instance keeps at most.
constexpr int kMaxLines = 2;

}  // namespace k_sipcore
