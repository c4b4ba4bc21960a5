// A car requirement as an order asks it and a car meets it.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/datetime.h"

namespace dorvik::desktop {

struct TCarRequirement {
    std::int32_t RequireKey = 0;
    std::int32_t CarKey = 0;
    std::int32_t LinkKey = 0;
    QString RequireName;
    double Value = 0;
    double ValueTo = 0;
    db::DateTime DateCreate{};
    QString FIO;
    bool isRangeValue = false;
    bool isSelected = false;
};

}  // namespace dorvik::desktop
