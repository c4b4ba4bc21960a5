/*
 * Checks an INN by its control digits: one at the end of a 10-digit number, two at the end of a
 * 12-digit one; other lengths and non-digits fail.
 */
#include "desktop/core/data/taxpayer_number.h"

namespace dorvik::desktop {

bool CheckINN(const QString& inn) {
    for (const QChar c : inn)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    auto digit = [&](int i) { return inn[i].unicode() - '0'; };
    auto check = [&](std::initializer_list<int> weights) {
        int sum = 0, i = 0;
        for (int w : weights) sum += w * digit(i++);
        // After the loop `i` points at the control digit itself; a remainder of 10 counts as 0.
        return sum % 11 % 10 == digit(i);
    };
    if (inn.size() == 10)
        return check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    if (inn.size() == 12)
        return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
    return false;
}

}  // namespace dorvik::desktop
