// An extra service of an order as the order card and the tariffs list it.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/currency.h"

namespace dorvik::desktop {

struct TAdditionalService {
    std::int32_t RowKey = 0;
    QString ServiceName;
    std::int32_t ZakazKey = 0;
    std::int32_t ServiceKey = 0;  // 0: nothing was chosen
    db::Currency Price{};
    double PercentPrice = 0;
    bool flag1 = false;
    bool flag2 = false;
};

}  // namespace dorvik::desktop
