// The clients' discount and payment cards.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/currency.h"

namespace dorvik::desktop {

// A client card as the look-up by number gives it.
struct TCardInfo {
    db::Currency ActiveBalance{};
    double Discount = 0;
    bool isEnabled = false;
    bool isHasCash = false;
};

// A card by its number or key: its key (0 for none), its number as stored and what it allows.
std::int32_t FindCard(QString& cardNumber, std::int32_t cardKey, TCardInfo& info);

}  // namespace dorvik::desktop
