/*
 * Computes an order's price in integer ten-thousandths, without shared state. AutoPrice settles a
 * base price or a route length and hands it to CalculatePrice. That adds up time, distance,
 * taximeter and route, then services, falls back to the entered price when the sum is 0, takes at
 * most one discount and rounds last. The order of these steps decides the amount, because
 * percentages apply to whatever has been added before them.
 */
#include "desktop/orders/card/order_price.h"

#include <cmath>
#include <cstdlib>

namespace dorvik::desktop {

namespace {

constexpr std::int64_t kUnit = 10000;  // ten-thousandths in one

using db::Currency;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t Nearest(long double v) {
    return static_cast<std::int64_t>(std::llround(v));
}

// Currency x a plain number, to the nearest ten-thousandth.
Currency Times(Currency c, long double factor) {
    return Currency{Nearest(static_cast<long double>(c.units) * factor)};
}

// To a whole number of units, halves to even.
std::int64_t WholeHalfEven(Currency c) {
    // Division truncates toward zero, so the correction follows the sign. 2.5 stays 2 because 2 is
    // even, 3.5 becomes 4 and -3.5 becomes -4.
    std::int64_t q = c.units / kUnit;
    const std::int64_t r = c.units % kUnit;
    if (2 * std::llabs(r) > kUnit || (2 * std::llabs(r) == kUnit && (q % 2) != 0))
        q += c.units < 0 ? -1 : 1;
    return q;
}

Currency Whole(std::int64_t n) {
    return Currency{n * kUnit};
}

// The upward rounding to a multiple of `step` ten-thousandths.
Currency CeilTo(Currency c, std::int64_t step) {
    // Only a positive remainder adds a step, as truncation has already moved a negative amount up:
    // with a step of 10, 101 gives 110 and -101 gives -100.
    std::int64_t q = c.units / step;
    if (c.units % step > 0)
        ++q;
    return Currency{q * step};
}

// The whole part of (p / step + 0.5) x step.
Currency HalfUpTo(Currency c, std::int64_t step) {
    // With a step of 10, 105 gives 110 and 104.99 gives 100.
    return Currency{(c.units + step / 2) / step * step};
}

// Rounding to a multiple u (5, 50 or the tariff's value): the remainder r over the whole
// part of p x 100, halves up with method 0, any remainder up with method 1.
Currency RoundToMultiple(Currency p, std::int64_t u, int method, bool halfGoesDown) {
    // Also keeps a tariff value of 0 from becoming a divisor below.
    if (u <= 0)
        return p;
    const std::int64_t cents = p.units / 100;
    const std::int64_t k = cents / (u * 100);
    // For 127.50 and u 50, k is 2, r is 27.50 and base is 100; twice r reaches 50, so method 0
    // gives 150.
    const std::int64_t r = p.units - u * kUnit * k;
    const std::int64_t base = p.units - r;
    if (method == 1)
        return Currency{r > 0 ? base + u * kUnit : base};
    // Kind 6 keeps the lower multiple only below half of u; kinds 2 and 5 go up from half.
    const bool up = halfGoesDown ? !(u * kUnit > 2 * r) : 2 * r >= u * kUnit;
    // Exactly half goes up for either value of halfGoesDown.
    return Currency{up ? base + u * kUnit : base};
}

// p x (100 - percent) / 100 over the price rounded to a whole number, the whole part taken.
Currency WholePercentOff(Currency p, long double percent) {
    // 333.50 less 10 percent: rounded to 334, then 300.6, cut to 300.
    const long double whole = static_cast<long double>(WholeHalfEven(p));
    return Whole(static_cast<std::int64_t>(std::trunc(whole * (100.0L - percent) / 100.0L)));
}

}  // namespace

double OdometerKm(double begin, double end) {
    if (end >= begin)
        return end - begin;
    // The counter went round: it counts as many digits as the start reading has.
    int digits = 0;
    // From 99950 to 20 the start has five digits, so the distance is 100000 - 99950 + 20 = 70.
    for (auto whole = static_cast<long long>(std::trunc(begin)); whole > 0; whole /= 10) ++digits;
    return std::pow(10.0, digits) - begin + end;
}

// A rule not found gives 0, so the caller must load the rule before passing its key. Otherwise
// free comes before percent, and percent before a fixed sum.
Currency DiscountPrice(const TDiscountRule& rule, Currency price) {
    if (!rule.found)
        return Currency{};
    // Only the part above the limit is paid: 250 with a limit of 200 costs 50.
    if (rule.isFree)
        return price <= rule.FreeLimit ? Currency{} : Currency{price.units - rule.FreeLimit.units};
    if (rule.DiscountPercent.units > 0) {
        // The product of two scaled values can outgrow 64 bits, hence the wider type. Adding half
        // the divisor rounds to the nearest ten-thousandth.
        const __int128 n = static_cast<__int128>(price.units) * (100 * kUnit - rule.DiscountPercent.units);
        const __int128 d = 100 * kUnit;
        const __int128 q = (n >= 0 ? n + d / 2 : n - d / 2) / d;
        return Currency{static_cast<std::int64_t>(q)};
    }
    return rule.DiscountSum > price ? Currency{} : Currency{price.units - rule.DiscountSum.units};
}

Currency RoundPrice(Currency p, int roundType, int roundMethod, int roundValue) {
    // An unknown method, like an unknown type below, leaves the price unrounded.
    if (roundMethod != 0 && roundMethod != 1)
        return p;
    const bool up = roundMethod == 1;
    switch (roundType) {
        case 1:
            return up ? CeilTo(p, kUnit) : Whole(WholeHalfEven(p));
        case 2:
            return RoundToMultiple(p, 5, roundMethod, false);
        case 3:
            return up ? CeilTo(p, 10 * kUnit) : HalfUpTo(p, 10 * kUnit);
        case 4:
            return up ? CeilTo(p, 100 * kUnit) : HalfUpTo(p, 100 * kUnit);
        case 5:
            return RoundToMultiple(p, 50, roundMethod, false);
        case 6:
            return RoundToMultiple(p, roundValue, roundMethod, true);
        default:
            return p;
    }
}

TPriceResult CalculatePrice(const TPriceInputs& in, bool force) {
    const TRateRecord& rate = in.rate;
    Currency timePart{}, kmPart{};
    double hours = 0;
    double km = 0;

    if (in.hourpay) {
        std::int64_t secs = in.hourEnd.secs - in.hourBegin.secs;
        // Included minutes count only with a minimum price: 90 minutes with 30 included are
        // charged as one hour, and a shorter trip never goes below 0.
        if (rate.MinHourPrice.units > 0 && rate.MinutesIncluded >= 1) {
            secs -= static_cast<std::int64_t>(rate.MinutesIncluded) * 60;
            if (secs <= 0)
                secs = 0;
        }
        hours = std::fabs(static_cast<double>(secs)) / 3600.0;
        timePart = Times(rate.HourPrice, static_cast<long double>(secs) / 3600.0L);
    }
    if (in.isKmEnabled || force) {
        km = OdometerKm(in.KmBeginHourPay, in.KmEndHourPay);
        // Only kilometres beyond the included ones are paid: 25 driven with 10 included leave 15.
        km = km > rate.KmIncluded ? km - rate.KmIncluded : 0;
        kmPart = Times(rate.OneKmHourPrice, km);
    }

    Currency p{};
    if (in.hourpay || in.isKmEnabled || force) {
        switch (in.HourPayType) {
            case 0:
                p = Currency{kmPart.units + timePart.units};
                break;
            case 1:
            case 2:
                // The largest of minimum, distance and time wins. Type 2 switches to distance plus
                // time once the paid kilometres exceed MaxKm.
                p = rate.MinHourPrice;
                if (p < kmPart)
                    p = kmPart;
                if (p < timePart)
                    p = timePart;
                if (in.HourPayType == 2 && rate.MaxKm >= 1 && km > rate.MaxKm)
                    p = Currency{kmPart.units + timePart.units};
                break;
            case 3:
                p = rate.MinHourPrice;
                // The minimum covers the first hour, distance included. With minimum 500, 400 an
                // hour, 2.5 hours and 100 for distance, the price is 500 + 600 + 100 = 1200.
                if (hours > 1)
                    p = Currency{rate.MinHourPrice.units + Times(rate.HourPrice, hours - 1).units +
                                 kmPart.units};
                break;
            default:
                break;
        }
        if (in.isAddMinPrice)
            p.units += rate.MinHourPrice.units;
    }
    if (in.isTaximeter && in.taximeterSum)
        p.units += in.taximeterSum->units;
    if (in.isComplexEnabled && in.routePrice)
        p.units += in.routePrice->units;

    TPriceResult out;
    out.PreCalculatedPrice = in.PreCalculatedPrice;
    // A forced calculation replaces the earlier result even with 0; otherwise 0 means nothing was
    // calculated and the earlier result serves.
    if (p.units != 0 || force)
        out.PreCalculatedPrice = p;
    else
        p = in.PreCalculatedPrice;

    Currency fixed{};
    double percent = 0;
    for (const TAdditionalService& s : in.services) {
        if (s.flag2)
            continue;
        fixed.units += s.Price.units;
        percent += s.PercentPrice;
    }
    p.units += fixed.units;
    // The summed percentages also apply to the fixed sums: 1000 plus 100 fixed and 10 percent
    // gives 1210.
    p.units += Times(p, percent / 100.0L).units;

    // Comes after the services, so an entered price taken here gets no surcharge from them.
    if (in.routePrice) {
        if (p.units == 0 && in.routePrice->units == 0)
            p = in.PRICE;
        if (p.units == 0 && in.routePrice->units > 0)
            p = *in.routePrice;
    } else if (p.units == 0) {
        p = in.PRICE;
    }

    if (in.isDiscount) {
        if (in.DiscountVIPKey >= 1) {
            out.PriceFull = p;
            p = DiscountPrice(in.vipDiscount, p);
        } else if (in.DiscountPhoneKey >= 1) {
            out.PriceFull = p;
            p = DiscountPrice(in.phoneDiscount, p);
        } else if (in.isEnabledDiscountSimple) {
            out.PriceFull = p;
            p = WholePercentOff(p, rate.MaxDiscountPercent);
        } else if (in.CardKey >= 1 && in.cardDiscount > 0) {
            // Starting from the stored full price keeps a recalculation from discounting twice:
            // 1000 less 10 percent stays 900 instead of falling to 810.
            if (in.PriceFull.units > 0 && !force)
                p = in.PriceFull;
            out.PriceFull = p;
            p = WholePercentOff(p, in.cardDiscount);
        }
    }

    // Only PRICE is rounded; PriceFull keeps the unrounded amount before the discount.
    out.PRICE = RoundPrice(p, rate.PriceRoundType, rate.PriceRoundMethod, rate.PriceRoundValue);
    out.priceChanged = out.PRICE != in.PRICE;
    return out;
}

TAutoPriceResult AutoPrice(const TAutoPriceInputs& a, TPriceInputs price) {
    TAutoPriceResult out;
    // The caller sees applied as false and gets no price for these orders.
    if (a.routePointCount > 2 || price.hourpay || price.isKmEnabled)
        return out;
    out.applied = true;
    Currency p = price.PRICE;
    bool force = false;
    // The route length is requested only when there is no price yet. A start reading of 0 then
    // makes OdometerKm return exactly that length.
    if (a.CalcBasePriceType == 0 && p.units == 0 && a.routeKm) {
        const double km = a.routeKm();
        if (km > 0) {
            price.KmBeginHourPay = 0;
            price.KmEndHourPay = km;
            out.kmTaken = true;
            out.routeKm = km;
            force = true;
        }
    }
    if (a.CalcBasePriceType == 1)
        p = a.zonePrice;
    if (p.units > 0) {
        // The percentage comes first, so the tax is not raised by it: 250 with 5 percent adds
        // 12.5, rounded to 12, and a tax of 20 makes 282.
        if (a.TC_percent > 0) {
            const Currency add = Times(p, a.TC_percent / 100.0L);
            p.units += Whole(WholeHalfEven(add)).units;
        }
        if (a.TC_tax.units > 0)
            p.units += a.TC_tax.units;
    }
    price.PRICE = p;
    out.price = CalculatePrice(price, force);
    return out;
}

}  // namespace dorvik::desktop
