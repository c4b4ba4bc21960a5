// What the tariffs offer the modules above them: pickers of their reference lists (each gives
// the key chosen with OK, else 0), and what other modules' cards embed (a driver's tariff
// card, a legal person's order sources).
#pragma once

#include <cstdint>

#include "desktop/core/data/extra_service_record.h"
#include "desktop/tariffs/tariff_screens.h"

namespace dorvik::desktop {

struct TAdditionalService;

// The tariffs of a taxi service (all for 0).
std::int32_t PickRate(std::int32_t preselect, std::int32_t taxiService);
std::int32_t PickTransportType(std::int32_t preselect);
// The enabled taxi services; the current one stays choosable even when it is no longer enabled.
std::int32_t PickTaxiService(std::int32_t current);
// An additional service: its name, key and prices in `service`, cleared when none was chosen.
void PickAdditionalService(std::int32_t preselect, TAdditionalService& service);

}  // namespace dorvik::desktop
