// The telephony screens of the work panel: the call journal and the rewrite rules; and the
// recorder's channel picker of the order sources.
#pragma once

namespace dorvik::desktop {

class TMainForm;
void RegisterTelephonyJournalScreens(TMainForm& main);

}  // namespace dorvik::desktop
