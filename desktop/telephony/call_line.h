// What the telephony panels know of one line or channel, and the call journal rows they write.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/records.h"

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
};

// Writes the call's journal row (P_SIPWorkPlaces 3) and gives its key; 0 when the
// connection is closed or the write fails (logged under `where`).
long long WriteCallJournal(const QString& where, const TCallLine& line);
// Links the call's journal row to the order it led to (P_SIPWorkPlaces 7).
void LinkCallToOrder(long long journalKey, long long order);

// The caller's record as the phone card knows the number (a new number keeps only itself).
TPhoneRecord CallerRecord(const QString& number);

}  // namespace dorvik::desktop
