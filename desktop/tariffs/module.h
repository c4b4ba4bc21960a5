// The tariffs' module: tariffs and their groups, transport types, taxi services and additional services, with
// their pickers.
#pragma once

namespace dorvik::desktop {

void InstallTariffsModule();

}  // namespace dorvik::desktop
