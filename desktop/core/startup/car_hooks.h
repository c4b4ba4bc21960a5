// The cars' screens as the modules below them reach them (the order card's review, the SMS
// screens' driver photos).
#pragma once

#include <cstdint>

#include "desktop/core/startup/hook.h"

namespace dorvik::desktop {

struct CarHooks {
    Hook<bool(std::int32_t driver, std::int32_t reviewItem)> ShowDriverPhotos{"ShowDriverPhotos"};
    Hook<bool(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
              std::int32_t phone)>
        ShowReviewDialog{"ShowReviewDialog"};
};

inline CarHooks& CarsHook() {
    static CarHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
