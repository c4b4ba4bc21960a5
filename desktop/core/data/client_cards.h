// The clients' discount and payment cards.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/records.h"

namespace dorvik::desktop {

// A card by its number or key: its key (0 for none), its number as stored and what it allows.
std::int32_t FindCard(QString& cardNumber, std::int32_t cardKey, TCardInfo& info);

}  // namespace dorvik::desktop
