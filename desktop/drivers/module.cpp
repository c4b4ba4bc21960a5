#include "desktop/drivers/module.h"

#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/registry.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/drivers/drivers_screens.h"

namespace dorvik::desktop {

void InstallDriversModule() {
    AddScreens(&RegisterDriverScreens);
    Offers& o = Offered();
    o.ShowDriverActions = &OpenDriverActions;
    o.OpenDriverMessage = &OpenDriverMessageCard;
    o.ShowDriverDoc = &OpenDriverDoc;
    o.LockDriverMessage = &LockDriverMessageRow;
    o.UnlockDriverMessage = &UnlockDriverMessageRow;
    o.PickDriver = [](const QString& condition) {
        auto* f = new TFrameDrivers(nullptr);
        f->PickMode = true;
        f->readOnly = true;
        f->ConditionText = condition;
        f->InitFrame(false);
        return static_cast<std::int32_t>(
            RunPicker(f, {QStringLiteral("Выберите водителя из списка"), 0, true}));
    };
}

}  // namespace dorvik::desktop
