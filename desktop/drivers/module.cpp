/*
 * Connects the drivers' module to the core: it hands over the screen registration and fills the
 * shared hook table, through which the cash card, for one, picks a driver.
 */
#include "desktop/drivers/module.h"

#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/core/startup/registry.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/drivers/drivers_screens.h"
#include "desktop/drivers/offers.h"

namespace dorvik::desktop {

std::int32_t PickDriver(const QString& condition) {
    auto* f = new TFrameDrivers(nullptr);
    f->PickMode = true;
    f->readOnly = true;
    f->ConditionText = condition;
    f->InitFrame(false);
    // The picker's key is narrowed to the 32 bits that the hook's callers take.
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите водителя из списка"), 0, true}));
}

void InstallDriversModule() {
    AddScreens(&RegisterDriverScreens);
    DriverHooks& hooks = DriversHook();
    hooks.PickDriver = &PickDriver;
    hooks.ShowDriverActions = &ShowDriverActions;
    hooks.OpenDriverMessage = &OpenDriverMessage;
    hooks.ShowDriverDoc = &ShowDriverDoc;
}

}  // namespace dorvik::desktop
