// The workplace's telephony as the other subsystems reach it (through the data module's
// CanDial, DialPhone, HangUpCall, AnswerCall and GetCallState).
#pragma once

#include <QString>

namespace dorvik::desktop {

bool WorkplaceCanDial();
bool DialOnWorkplace(const QString& number, long long order);
void HangUpOnWorkplace();
void AnswerOnWorkplace();
bool WorkplaceLineBusy();

}  // namespace dorvik::desktop
