// The order operations the consoles and other screens share.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/records.h"

namespace dorvik::desktop {

// Asks "Вы действительно хотите удалить заказ?" with the text below it and deletes the
// order; the database's refusal is shown. True when the order was deleted.
bool AskAndDeleteZakaz(std::int32_t orderKey, const QString& text);
// The user has seen the order (operators and radio dispatchers).
void MarkOrderSeenByUser(std::int32_t orderKey);
// The orders of a phone in a console docked in the frame host: the chosen order's key on
// OK, 0 when none was chosen (or the record has no number nor key), -1 when there is
// nothing to list.
long long ShowOrdersOfPhone(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly);

}  // namespace dorvik::desktop
