// The order card on a new or an existing order, run until it is saved or left.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "desktop/core/data/records.h"
#include "platform/db/db.h"

namespace dorvik::desktop {

// The card for a new order; true when it was saved (newKey holds its key).
bool OpenNewOrderCard(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
                      std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
                      std::int32_t rate, const TAddressRecord* address, db::Currency price,
                      const std::vector<TCarRequirement>* requirements);
// The card on an order under its soft lock (read-only over another user's lock when the
// office allows it); true when the order was saved.
bool OpenOrderCard(std::int32_t orderKey, bool readOnly);

}  // namespace dorvik::desktop
