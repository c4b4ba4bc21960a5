// The drivers' module: the drivers' list and cards, messages and waybills, with the openers and pickers they
// offer the others.
#pragma once

namespace dorvik::desktop {

void InstallDriversModule();

}  // namespace dorvik::desktop
