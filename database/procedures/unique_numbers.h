// Random numbers of a given length stored under a unique index: two workplaces making them
// at once never store the same one, because a number another row holds is skipped by the
// index and drawn again.
#pragma once

#include <functional>
#include <string>

#include "database/procedures/secure_random.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// Waits for the other drawings of the series (its row of NumberSeries) to end: two
// transactions inserting random numbers under one unique index could otherwise each wait
// for a number the other holds.
inline void TakeTurn(db::ProcContext& p, const char* series) {
    p.db.exec("UPDATE NumberSeries SET LastNum = LastNum WHERE Name = ?", {db::Value(series)});
}

// Inserts `count` rows through `insert` (given a fresh number; it returns the rows stored,
// 0 when the number was taken), after the turn of the series. False when the numbers of
// that length ran short before all were made.
inline bool InsertUnique(db::ProcContext& p, const char* series, int count, int digits,
                         const std::function<long long(const std::string&)>& insert) {
    TakeTurn(p, series);
    long long misses = 0;
    for (int made = 0; made < count;) {
        // Each number is drawn from the secure source on its own: one number of a batch
        // tells nothing of the others.
        if (insert(SecureRandomDigits(digits, false)) > 0) {
            ++made;
        } else if (++misses > 50LL + 20LL * count) {
            return false;
        }
    }
    return true;
}

}  // namespace dorvik::procedures
