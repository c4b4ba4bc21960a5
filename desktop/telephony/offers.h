// What the telephony offers the modules above it: the workplace's phone or call recorder.
// The modules below reach the same and the rest of the telephony's services through the
// core's telephony hooks, which this module fills in.
#pragma once

#include <QString>

namespace dorvik::desktop {

// Whether the workplace can dial out at all (a phone or a recorder in use).
bool CanDial();
// Dials a number on the workplace for an order (0: none); false when it cannot.
bool DialPhone(const QString& number, long long order);
void HangUpCall();
void AnswerCall();
// Whether the workplace's line is busy with a call.
bool GetCallState();

}  // namespace dorvik::desktop
