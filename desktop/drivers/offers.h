// What the drivers offer: every module that needs them lies below the drivers and reaches
// them through the core's driver hooks, which this module fills in from these.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace dorvik::desktop {

// The driver picker under an extra condition: the driver's key, else 0.
std::int32_t PickDriver(const QString& condition);
// The operational card (true after a shift action).
bool ShowDriverActions(std::int32_t driver);
// A driver message: mode 1 new for the driver key, 2 the message key; true on OK.
bool OpenDriverMessage(QWidget* owner, int mode, long long key);
// A waybill: its key on OK, else 0.
long long ShowDriverDoc(long long doc, long long driver, long long car);

}  // namespace dorvik::desktop
