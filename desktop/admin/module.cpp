/*
 * Registers the administration and ads screens and puts the settings editor and staff picker into
 * the core's hooks, through which lower modules call them.
 */
#include "desktop/admin/module.h"

#include "desktop/admin/ads.h"
#include "desktop/admin/form_action.h"
#include "desktop/admin/offers.h"
#include "desktop/admin/register.h"
#include "desktop/admin/users.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/admin_hooks.h"
#include "desktop/core/startup/registry.h"

namespace dorvik::desktop {

std::int32_t PickUser(const QString& condition) {
    auto* f = new TFrameUsers(nullptr);
    f->extraCondition = condition;
    f->InitFrame(true);
    // The chosen key is narrowed to 32 bits, the result type PickUser declares.
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите сотрудника из списка"), 0, true}));
}

// Must run before other modules call these hooks.
void InstallAdminModule() {
    AddScreens(&RegisterAdminScreens);
    AddScreens(&RegisterAdsScreens);
    AdminHooks& hooks = AdminHook();
    hooks.EditWindowSettings = &EditWindowSettings;
    hooks.PickUser = &PickUser;
}

}  // namespace dorvik::desktop
