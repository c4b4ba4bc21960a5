// Amounts typed by the user, read exactly: "1 234,56" is 1234.5600 without passing through
// a binary fraction, and the share of an amount is rounded to the kopeck.
#pragma once

#include <QString>
#include <optional>

#include "platform/db/currency.h"

namespace dorvik::desktop {

// The amount of the text (blanks ignored, a comma or a point before at most four decimals);
// nothing when the text is not an amount. An empty text is 0.
std::optional<db::Currency> ParseMoney(const QString& text);
// "1234.50": two decimals at least, four at most.
QString MoneyEditText(db::Currency amount);
// The percentage of an amount, rounded half away from zero to the kopeck.
db::Currency PercentOf(db::Currency amount, double percent);

}  // namespace dorvik::desktop
