// The navigation actions of the clients' finance screens.
#pragma once

namespace dorvik::desktop {

class TMainForm;

void RegisterClientFinanceScreens(TMainForm& main);

}  // namespace dorvik::desktop
