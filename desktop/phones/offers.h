// What the phone directory offers the modules above it: the phone and web request cards, the
// pickers, and the frames other modules' cards embed (a holder's numbers, the routes of a number).
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/phone_record.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/routes_by_phone.h"

class QWidget;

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

// What the order card opens of the directory and the web requests:
// the client's phone card for the number typed (edit when the directory has it, else add);
// the record takes the number and the card's read-only flag. True when the card saved.
bool OpenPhoneCardOf(TPhoneRecord& phone, const QString& typed, bool readOnly);
// The web request an order of module type 3 was made of, read-only as the order card.
void ShowWebSource(QWidget* owner, int moduleType, long long orderKey, bool readOnly);

}  // namespace dorvik::desktop
