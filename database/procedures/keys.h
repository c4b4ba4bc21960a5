// Keys of other rows as the procedures store them.
#pragma once

#include "platform/db/value.h"

namespace dorvik::procedures {

// A key given as 0 or not at all names no row: NULL.
inline db::Value KeyOrNull(const db::Value& v) { return v.isNull() || v.asInt() == 0 ? db::Value() : db::Value(v.asInt()); }

}  // namespace dorvik::procedures
