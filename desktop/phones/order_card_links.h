// What the order card opens of the phone directory and the web requests.
#pragma once

#include <QString>

#include "desktop/core/data/phone_record.h"

class QWidget;

namespace dorvik::desktop {

// The client's phone card for the number typed (edit when the directory has it, else
// add); the record takes the number and the card's read-only flag. True when the card
// saved.
bool OpenPhoneCardOf(TPhoneRecord& phone, const QString& typed, bool readOnly);
// The web request an order of module type 3 was made of, read-only as the order card.
void ShowWebSource(QWidget* owner, int moduleType, long long orderKey, bool readOnly);

}  // namespace dorvik::desktop
