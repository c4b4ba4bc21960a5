// An order's parts as the order card keeps them: fines, extra services, car requirements and its addresses.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/currency.h"
#include "platform/db/datetime.h"

namespace dorvik::desktop {

struct TFine {
    std::int32_t FineKey = 0;
    std::int32_t FineType = 0;
    QString FineName;
    // The date and the price of a fine are kept as text, unlike the DateTime and Currency of the
    // structures below, so they need converting before any comparison or sum.
    QString DateCreate;
    QString Price;
    bool flag = false;
};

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

struct TAddressRecord {
    QString StreetFrom;
    // Only the starting street has a key beside its name; the destination street is held as text
    // alone.
    std::int32_t StreetFromKey = 0;
    QString HouseFrom;
    QString StreetTo;
    QString HouseTo;
    std::int32_t GeoRegionFrom = 0;
    std::int32_t GeoRegionTo = 0;
    QString Comment;
    bool isPredv = false;
    db::DateTime PredvDateTime{};
    // Coordinates start at 0, so their value alone does not tell an unset point from one at zero
    // latitude and longitude.
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;
};

}  // namespace dorvik::desktop
