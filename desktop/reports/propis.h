// Amounts and months in Russian words, for printed acts, invoices and statements. The
// report templates call these by the names in the comments.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/currency.h"

namespace dorvik::desktop::reports {

// Пропись(Value): an integer in words, without a unit, ending with a blank
// ("одна тысяча двести тридцать четыре "); 0 gives "ноль", a negative number "минус ...".
std::string Propis(std::int64_t value);

// Рубль(Value, Skl) and Копейка(Value, Skp): of the three forms "for 1;for 2-4;for 5-20",
// the one that goes with n; a missing form gives "".
std::string NounForm(std::int64_t n, const std::string& forms);

// CONVERTSUMTOPROPIS(Value): "одна тысяча двести тридцать четыре рубля 56 копеек".
// Kopecks are rounded half to even; 99.995 carries into the roubles; a negative amount
// is written with "минус " in front.
std::string AmountInWords(db::Currency amount);

// MonthNameRU(Month): "январь" ... "декабрь"; "" outside 1 to 12.
std::string MonthNameRU(int month);

}  // namespace dorvik::desktop::reports
