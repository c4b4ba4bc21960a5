// The data module's telephony bridges: screens that call, answer or hang up reach the SIP
// phone panel and the call recorder only through these, whichever the workplace uses.
#pragma once

#include <QString>

namespace dorvik::desktop {

// Whether this workplace can dial: the SIP phone runs, or the call recorder is in use.
bool CanDial();
// Dials the stripped number on the SIP phone (linking the call's journal row to the order
// when one is given) and on the call recorder; the result is the SIP phone's.
bool DialPhone(const QString& number, long long order);
// Hangs up the busy active line of the phone, and the recorder's active channel.
void HangUpCall();
// Answers (or ends) the phone's active line.
void AnswerCall();
// Whether the current line rings, dials or talks.
bool GetCallState();

}  // namespace dorvik::desktop
