// What the telephony panels know of one line or channel, and the call journal rows they write.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "desktop/core/data/phone_record.h"
#include "platform/db/fwd.h"

namespace dorvik::desktop {

// What the panels know of one line or channel: the caller's phone record, the channel
// (trunk) the call came in on, the order source found for it and the call's journal row.
struct TCallLine {
    int LastEvent = 0;  // the line's last event code (3 ringing, 6 talking, 7/8/18 ended)
    TPhoneRecord Phone;
    QString ChannelName;
    std::int32_t OrderSrc = 0;
    long long JournalKey = 0;
    bool IsOutgoing = false;
    // The number the journal keeps for a call out: the one the operator dialled, in the
    // callers' form (CallersForm); the line itself dials the form the outgoing rules make.
    QString JournalPhone;
};

// A number in the one form the call journal keeps of a client, whichever panel and
// whichever way the call went: rewritten by the operators' rules for incoming calls. The
// number unchanged on a closed connection or when no rule applies.
QString CallersForm(const QString& number);

// Writes the call's journal row (P_SIPWorkPlaces 3) for the workplace `innerPhone` and the
// user working at it, and gives its key; 0 when the connection is closed (logged as
// `closedLog` followed by "выполнение") or the write fails (logged under `errorLog` and
// handed to the recovery).
// The user working at this workplace, as a new journal row names its employee (NULL when
// nobody is logged on).
db::Value WorkplaceUser();
long long WriteCallJournal(const QString& closedLog, const QString& errorLog, const TCallLine& line,
                           const QString& innerPhone);
// The answer date a state change sends: today's date alone for an answer (state 0), NULL
// otherwise. The server stamps the moment itself: the journal's "Трубка поднята" and the
// call's length count from it.
db::Value AnswerDate(int state);
// A call's new state (P_SIPWorkPlaces 5): answering (state 0) stamps the time and the user.
// Nothing is written for a call without a row; false when the write could not be made.
bool WriteCallState(const QString& closedLog, const QString& errorLog, long long journalKey, int state);
// The call's recording, relative to the recordings folder (P_SIPWorkPlaces 13).
bool WriteCallFile(const QString& closedLog, const QString& errorLog, long long journalKey,
                   const QString& relative);
// Links the call's journal row to the order it led to (P_SIPWorkPlaces 7).
void LinkCallToOrder(long long journalKey, long long order);

// What the call recorder's panel offers the data module's telephony bridges: set by the
// panel while it exists, empty otherwise.
struct TRecorderCalls {
    std::function<void(const QString& number)> dial;  // dials the number on the active channel
    std::function<void()> hangUp;                     // its action "Повесить трубку (F5)"
    std::function<bool()> activeBusy;                 // whether the active channel is busy
};
TRecorderCalls& RecorderCalls();

// The caller's record as the phone card knows the number (a new number keeps only itself).
TPhoneRecord CallerRecord(const QString& number);

}  // namespace dorvik::desktop
