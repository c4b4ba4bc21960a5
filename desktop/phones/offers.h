// What the phone directory offers the modules above it.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/phone_record.h"

namespace dorvik::desktop {

struct TPhoneRecord;

// The phone card of a number of the directory (phone key not 0); true on OK unless the
// change failed ("Не удалось внести изменения").
bool EditPhoneCard(TPhoneRecord& rec);
// The phone card of a new number, bound to the record's owner when it names one; true when
// the number was added or bound.
bool AddPhoneCard(TPhoneRecord& rec);
// The card of a web request under its soft lock; true when it closed with OK.
bool OpenWebRequest(std::int32_t requestKey, bool readOnly);
// A VIP client under an extra condition; its key, else 0.
std::int32_t PickVIP(const QString& condition);
// A driver's number: his only one at once, a choice among several, empty without any.
QString PickDriverPhone(std::int32_t driver);

}  // namespace dorvik::desktop
