// An order's addresses as the order card, the phones' web requests and the map hand them on.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/datetime.h"

namespace dorvik::desktop {

struct TAddressRecord {
    QString StreetFrom;
    std::int32_t StreetFromKey = 0;
    QString HouseFrom;
    QString StreetTo;
    QString HouseTo;
    std::int32_t GeoRegionFrom = 0;
    std::int32_t GeoRegionTo = 0;
    QString Comment;
    bool isPredv = false;
    db::DateTime PredvDateTime{};
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;
};

}  // namespace dorvik::desktop
