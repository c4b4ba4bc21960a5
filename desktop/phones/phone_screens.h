// The phone directory, web requests and VIP clients as the main window reaches them.
#pragma once

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions PhoneListAction, VIP and WEBView to the main window.
void RegisterPhoneScreens(TMainForm& main);

}  // namespace dorvik::desktop
