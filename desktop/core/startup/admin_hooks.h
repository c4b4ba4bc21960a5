// The administration as the modules below it reach it.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/startup/hook.h"

class QWidget;

namespace dorvik::desktop {

struct AdminHooks {
    Hook<std::int32_t(const QString& condition)> PickUser{"PickUser"};
    // The window settings of a form (its actions' captions, keys and visibility); true on OK.
    Hook<bool(QWidget* owner, const QString& formName)> EditWindowSettings{"EditWindowSettings"};
};

inline AdminHooks& AdminHook() {
    static AdminHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
