// The order's price: a pure function over currency (64-bit ten-thousandths) of the
// tariff, the hour and kilometre inputs, taximeter, route, services and discount.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/rate_record.h"
#include "platform/db/currency.h"
#include "platform/db/datetime.h"

namespace dorvik::desktop {

// A VIP or phone discount row.
struct TDiscountRule {
    bool found = false;  // no row: the discounted price is 0
    db::Currency FreeLimit{};
    db::Currency DiscountSum{};
    db::Currency DiscountPercent{};
    bool isFree = false;
};

struct TPriceInputs {
    TRateRecord rate;  // HourPrice, MinHourPrice, OneKmHourPrice, MaxKm, KmIncluded,
                       // MinutesIncluded, MaxDiscountPercent, PriceRound*

    // Hour pay: the card has already checked its inputs (a failed check prices nothing).
    bool hourpay = false;
    db::DateTime hourBegin{};
    db::DateTime hourEnd{};
    // Kilometres by odometer (or route length in KmEndHourPay).
    bool isKmEnabled = false;
    double KmBeginHourPay = 0;
    double KmEndHourPay = 0;
    int HourPayType = 0;
    bool isAddMinPrice = false;

    bool isTaximeter = false;
    std::optional<db::Currency> taximeterSum;  // set when the card holds the taximeter
    bool isComplexEnabled = false;
    std::optional<db::Currency> routePrice;  // set when the card holds a route editor

    db::Currency PRICE{};  // what the card holds now
    db::Currency PriceFull{};
    db::Currency PreCalculatedPrice{};

    // Entries marked for removal (flag2) do not count.
    std::vector<TAdditionalService> services;

    bool isDiscount = false;
    std::int32_t DiscountVIPKey = 0;
    TDiscountRule vipDiscount;
    std::int32_t DiscountPhoneKey = 0;
    TDiscountRule phoneDiscount;
    bool isEnabledDiscountSimple = false;  // server setting
    std::int32_t CardKey = 0;
    double cardDiscount = 0;  // percent
};

struct TPriceResult {
    db::Currency PRICE{};
    db::Currency PriceFull{};
    db::Currency PreCalculatedPrice{};
    bool priceChanged = false;  // the card then recomputes its non-cash price
};

// force: a route length was just taken from the map (or by AutoPrice).
TPriceResult CalculatePrice(const TPriceInputs& in, bool force);

// Kilometres driven by odometer, the wrap of the counter included (99850 -> 120 is 270).
double OdometerKm(double begin, double end);
// The price after a VIP or phone discount row's rule.
db::Currency DiscountPrice(const TDiscountRule& rule, db::Currency price);
// Rounding kinds 0-6 with method 0 (to nearest) or 1 (upwards); anything else unrounded.
db::Currency RoundPrice(db::Currency price, int roundType, int roundMethod, int roundValue);

struct TAutoPriceInputs {
    int routePointCount = 0;    // points of the route editor; 0 without one
    int CalcBasePriceType = 0;  // local setting
    // The route length from the map in km; asked only when the price is 0 and type 0.
    std::function<double()> routeKm;
    db::Currency zonePrice{};  // the card's zone price, for type 1
    double TC_percent = 0;     // of the card's order type
    db::Currency TC_tax{};
};

struct TAutoPriceResult {
    bool applied = false;  // false: a long route or hour/km pay; the card keeps its price
    bool kmTaken = false;  // KmBeginHourPay 0 and KmEndHourPay the route length
    double routeKm = 0;
    TPriceResult price;
};

// The automatic base price; `price` holds the card's inputs (hourpay, isKmEnabled, PRICE...).
TAutoPriceResult AutoPrice(const TAutoPriceInputs& a, TPriceInputs price);

}  // namespace dorvik::desktop
