// The phones' module: the phone directory, VIP clients and web requests, with the cards and pickers they
// offer the others.
#pragma once

namespace dorvik::desktop {

void InstallPhonesModule();

}  // namespace dorvik::desktop
