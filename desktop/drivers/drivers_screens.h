// The drivers' screens reach the main window through one registration.
#pragma once

#include <cstdint>

class QWidget;

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions "Drivers", "DriverMessages" and "DriverDocs".
void RegisterDriverScreens(TMainForm& form);

// The operational card (true after a shift action).
bool OpenDriverActions(std::int32_t driver);
// A driver message: mode 1 new for the driver key, 2 the message key; true on OK.
bool OpenDriverMessageCard(QWidget* owner, int mode, long long key);
// A waybill: its key on OK, else 0.
long long OpenDriverDoc(long long doc, long long driver, long long car);
bool LockDriverMessageRow(long long message);
void UnlockDriverMessageRow(long long message);

}  // namespace dorvik::desktop
