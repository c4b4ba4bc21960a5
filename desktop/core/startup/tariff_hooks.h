// The tariffs as the reports reach them (the tariff picker of a report's parameters).
#pragma once

#include <cstdint>

#include "desktop/core/startup/hook.h"

namespace dorvik::desktop {

struct TariffHooks {
    Hook<std::int32_t(std::int32_t preselect, std::int32_t taxiService)> PickRate{"PickRate"};
};

inline TariffHooks& TariffsHook() {
    static TariffHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
