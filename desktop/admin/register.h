// The administration screens' navigation actions.
#pragma once

namespace dorvik::desktop {

class TMainForm;

void RegisterAdminScreens(TMainForm& form);

}  // namespace dorvik::desktop
