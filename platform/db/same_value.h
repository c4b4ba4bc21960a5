// Equality of values as a search by key sees it, apart from the value type so that a change
// to it rebuilds only the units that compare so.
#pragma once

#include "platform/db/value.h"

namespace dorvik::db {

// Numbers compare by value across types (5, 5.0 and a currency of 5 are one value); NULL
// equals only NULL; a date-time equals a text that reads as the same date-time.
bool SameValue(const Value& a, const Value& b);

}  // namespace dorvik::db
