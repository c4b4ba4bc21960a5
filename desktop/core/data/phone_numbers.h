// Phone numbers as every phone field of the program treats them: their masks and display,
// the stripped form the database keeps, the number's record (black list, counts, last
// addresses), its kind and the number a pattern makes of it.
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/phone_record.h"

namespace dorvik::desktop {

class TMaskEdit;

// The edit mask and the display text of a number.
void FormatPhone(const QString& phone, QString& mask, QString& display);
// Sets the mask of a phone box from what has been typed so far.
void PhoneEditAdjustMask(TMaskEdit* edit);
// The number without its brackets, dashes and outer blanks.
QString StripPhone(const QString& phone);
// Fills the record of the number (by its text or key); false, with the record cleared but for
// the number and its owner, when the database does not know it.
bool FillPhoneRecord(TPhoneRecord* rec);
bool IsMobilePhone(const QString& phone);
// The number as the office's patterns rewrite it for a direction and a use; the number itself
// when no pattern applies.
void GetPhoneFromPattern(const QString& phone, bool outgoing, bool forOperator, bool forSMS, bool forRobot,
                         QString& result);
std::int32_t FindVIPByPhone(const QString& phone);

}  // namespace dorvik::desktop
