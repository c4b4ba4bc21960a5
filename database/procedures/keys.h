// Keys of other rows as the procedures store them.
#pragma once

#include "platform/db/value.h"

namespace dorvik::procedures {

// A key given as 0 or not at all names no row: NULL.
inline db::Value KeyOrNull(const db::Value& v) {
    return v.isNull() || v.asInt() == 0 ? db::Value() : db::Value(v.asInt());
}

// What a caller gave, as the procedures store it; NULL when he gave nothing (a condition on
// NULL drops out of a list's filter).
inline db::Value GivenInt(const db::Value& v) {
    return v.isNull() ? db::Value() : db::Value(v.asInt());
}
inline db::Value GivenTime(const db::Value& v) {
    return v.isNull() ? db::Value() : db::Value(v.asDateTime());
}
// A key where 0 or less means "any": NULL.
inline db::Value GivenKey(const db::Value& v) {
    return v.isNull() || v.asInt() <= 0 ? db::Value() : db::Value(v.asInt());
}

}  // namespace dorvik::procedures
