// The drivers as the modules below them reach them: pickers and the driver's cards opened
// from reports, cash lists, orders, cars and the SMS screens.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/startup/hook.h"

class QWidget;

namespace dorvik::desktop {

struct DriverHooks {
    Hook<std::int32_t(const QString& condition)> PickDriver{"PickDriver"};
    Hook<bool(std::int32_t driver)> ShowDriverActions{"ShowDriverActions"};
    Hook<bool(QWidget* owner, int mode, long long key)> OpenDriverMessage{"OpenDriverMessage"};
    Hook<long long(long long doc, long long driver, long long car)> ShowDriverDoc{"ShowDriverDoc"};
};

inline DriverHooks& DriversHook() {
    static DriverHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
