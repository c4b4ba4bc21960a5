// A tariff as the order card prices with it.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/currency.h"
#include "platform/db/datetime.h"

namespace dorvik::desktop {

// One tariff as the order card prices with it.
struct TRateRecord {
    // Stays 0 when the tariff list is empty, since GetRateRecord then returns the defaults;
    // otherwise it is the key of the row copied, which can differ from the key asked for.
    std::int32_t UniKey = 0;
    // The choice by time compares only the time of day of TimeBegin and TimeEnd; an end earlier
    // than the begin, such as 22:00 to 06:00, runs across midnight.
    db::DateTime TimeBegin{};
    db::DateTime TimeEnd{};
    // Lets the tariff take part in the choice by time of day; a tariff found by its key is taken
    // without it.
    bool TimeEnabled = false;
    double base_price = 0;
    db::Currency HourPrice{};
    db::Currency MinHourPrice{};
    db::Currency OneKmHourPrice{};
    db::Currency ZaezdPrice{};
    db::Currency BigZaezdPrice{};
    std::int32_t MaxKm = 0;
    db::Currency DefaultPrice{};
    std::int32_t MaxDiscountPercent = 0;
    bool isCreateComplexTrackAuto = false;
    bool hourpayDef = false;
    bool isKmEnabledDef = false;
    std::int32_t HourPayType = 0;
    bool isComplexEnabled = false;
    bool isClearing = false;
    std::int32_t ZAKAZ_TYPE = 0;
    QString RateName;
    // GetRateRecord tests this only in its last fallback, so a tariff found by key, time or link
    // can hold false here.
    bool isEnabled = false;
    db::Currency taxi_taksa{};
    std::int32_t TaksaType = 0;
    db::Currency taxi_calc{};
    float taxi_percent = 0;
    bool isAutoStartGPS = false;
    std::int32_t GPSLimitSpeedTo = 0;
    std::int32_t GPSLimitTimeTo = 0;
    std::int32_t GPSLimitSpeedFrom = 0;
    std::int32_t GPSLimitTimeFrom = 0;
    db::Currency StopPrice{};
    std::int32_t GPSNoSatTime = 0;
    std::int32_t OtherServiceCount = 0;
    bool isAddMinPrice = false;
    double KmIncluded = 0;
    std::int32_t TIMETOCLIENT = 0;
    std::int32_t PriceRoundType = 0;
    std::int32_t TaximeterStartZakazPlaceBegin = 0;
    bool isDiscountZeroPrice = false;
    db::Currency base_sum_add{};
    bool isTaximeter = false;
    db::Currency PriceLanding{};
    bool isCheckGPSExists = false;
    bool isDisableTaximeterByPrice = false;
    std::int32_t PriceRoundMethod = 0;
    bool isSetGeoTo = false;
    std::int32_t PriceRoundValue = 0;
    std::int32_t MinutesIncluded = 0;
};

}  // namespace dorvik::desktop
