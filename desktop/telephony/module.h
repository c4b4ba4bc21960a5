// The telephony's module: the SIP phone and the call recorder in the main window, SMS,
// the call journal and the audio screens, with the services they offer the others.
#pragma once

namespace dorvik::desktop {

void InstallTelephonyModule();

}  // namespace dorvik::desktop
