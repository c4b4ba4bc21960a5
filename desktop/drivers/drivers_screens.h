// The drivers' screens reach the main window through one registration.
#pragma once

#include <cstdint>

class QWidget;

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions "Drivers", "DriverMessages" and "DriverDocs".
void RegisterDriverScreens(TMainForm& form);

bool LockDriverMessageRow(long long message);
void UnlockDriverMessageRow(long long message);

}  // namespace dorvik::desktop
