// A fine of an order as the order card lists it.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

struct TFine {
    std::int32_t FineKey = 0;
    std::int32_t FineType = 0;
    QString FineName;
    QString DateCreate;
    QString Price;
    bool flag = false;
};

}  // namespace dorvik::desktop
