// The tariff record: a tariff chosen by key, by time of day, by the taxi service's linked
// tariff or as the first enabled one.
#pragma once

#include <cstdint>

#include "desktop/core/data/rate_record.h"

namespace dorvik::desktop {

void GetRateRecord(std::int32_t rateKey, std::int32_t taxiService, TRateRecord& rec);
bool IsRateOfTaxiService(std::int32_t rateKey, std::int32_t taxiService);

}  // namespace dorvik::desktop
