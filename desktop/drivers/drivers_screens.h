// The drivers' screens reach the main window through one registration.
#pragma once

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions "Drivers", "DriverMessages" and "DriverDocs".
void RegisterDriverScreens(TMainForm& form);

}  // namespace dorvik::desktop
