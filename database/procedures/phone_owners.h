// The owners' names kept beside each number of the phone directory.
#pragma once

#include <cstdint>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// Rebuilds the number's ClientNames from its owners (employees, legal persons, drivers,
// VIP clients, client cards).
void RefreshClientNames(db::ProcContext& p, std::int64_t phone);

}  // namespace dorvik::procedures
