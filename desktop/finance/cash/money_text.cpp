/*
 * Converts amounts between text and db::Currency, whose units are ten-thousandths, and takes
 * percentages of them. Parsing and formatting stay in integers; PercentOf alone uses floating
 * point and rounds once. ParseMoney returns nullopt for text that is no amount, which callers must
 * tell apart from a real zero.
 */
#include "desktop/finance/cash/money_text.h"

#include <cmath>

namespace dorvik::desktop {

std::optional<db::Currency> ParseMoney(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    if (t.isEmpty())
        return db::Currency{0};
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    std::int64_t whole = 0, frac = 0;
    // For "1 234,56" whole becomes 1234, frac 56 and decimals 2; padding makes frac 5600, so units
    // are 12345600.
    int decimals = -1;  // -1: before the separator
    bool digits = false;
    for (QChar ch : t) {
        if (ch == QLatin1Char(',') || ch == QLatin1Char('.')) {
            if (decimals >= 0)
                return std::nullopt;
            decimals = 0;
            continue;
        }
        if (!ch.isDigit())
            return std::nullopt;
        digits = true;
        const int d = ch.digitValue();
        if (decimals < 0) {
            // Tested before multiplying: whole can reach at most 900000000000009, and ten thousand
            // times that still fits 64 bits.
            if (whole > 900000000000000LL / 10)
                return std::nullopt;  // beyond what a desk can hold
            whole = whole * 10 + d;
        } else {
            if (++decimals > 4)
                return std::nullopt;
            frac = frac * 10 + d;
        }
    }
    // A lone sign or separator is refused, while ",5" and "5," both pass.
    if (!digits)
        return std::nullopt;
    for (int i = std::max(decimals, 0); i < 4; ++i) frac *= 10;
    const std::int64_t units = whole * 10000 + frac;
    return db::Currency{negative ? -units : units};
}

QString MoneyEditText(db::Currency amount) {
    const std::int64_t a = amount.units < 0 ? -amount.units : amount.units;
    QString frac = QStringLiteral("%1").arg(a % 10000, 4, 10, QLatin1Char('0'));
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    return (amount.units < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10000) +
           QLatin1Char('.') + frac;
}

db::Currency PercentOf(db::Currency amount, double percent) {
    // Kopecks of the amount times the percentage; long double keeps every kopeck of a
    // desk's range exact before the one rounding.
    const long double kopecks =
        static_cast<long double>(amount.units) / 100.0L * static_cast<long double>(percent) / 100.0L;
    // A kopeck is 100 units: 12.5% of 100000 units is 125 kopecks, stored as 12500.
    return db::Currency{static_cast<std::int64_t>(std::llround(static_cast<double>(std::roundl(kopecks)))) *
                        100};
}

}  // namespace dorvik::desktop
