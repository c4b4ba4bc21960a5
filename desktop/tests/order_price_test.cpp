// The order's price over currency: hour and kilometre parts, services, fallbacks, discounts
// and every rounding kind.
#include <gtest/gtest.h>

#include "desktop/orders/card/order_price.h"

namespace dorvik::desktop {
namespace {

using db::Currency;
using db::DateTime;

// Drives CalculatePrice, RoundPrice, DiscountPrice and AutoPrice with inputs built in memory, so
// no database or form takes part. The larger tests walk a table of cases: Base() gives the common
// rates, the case overwrites the fields it is about, and the result is compared as exact Currency,
// not within a tolerance. The last two tests instead change a single input step by step, so their
// assertions depend on the order of the lines above them.
Currency C(double v) {
    return Currency::FromDouble(v);
}

// 120 an hour is 2 a minute, which makes the time part easy to check by hand: 90 minutes cost 180.
// The hour-pay end, the odometer readings and the price itself keep their defaults until a test
// sets them.
TPriceInputs Base() {
    TPriceInputs in;
    in.rate.HourPrice = C(120);
    in.rate.MinHourPrice = C(300);
    in.rate.OneKmHourPrice = C(10);
    in.hourBegin = DateTime::FromCivil(2026, 12, 14, 10, 0);
    return in;
}

// Type 0 adds the parts, type 1 takes the largest of time, kilometres and minimum. Type 2 adds
// them once the paid distance passes MaxKm: 30 km less 5 included is 25, above 20, so 250 + 250;
// 25 less 5 is exactly 20 and still follows type 1. Type 3 charges the minimum for the first hour,
// then time and distance: 150 minutes and 5 km give 300 + 90 x 2 + 50.
TEST(OrderPrice, HourAndKilometreParts) {
    struct Case {
        const char* what;
        int type;
        bool hourpay, kmEnabled;
        int minutes;  // hour pay duration
        double kmBegin, kmEnd;
        double kmIncluded;
        int maxKm;
        int minutesIncluded;
        bool addMin;
        // Written as a sum where several parts add up, so a failing case can be traced to its
        // part.
        double expected;
    } cases[] = {
        {"type 0 sums time and km", 0, true, true, 90, 0, 12, 0, 0, 0, false, 180 + 120},
        {"type 0 km only", 0, false, true, 0, 100, 112, 0, 0, 0, false, 120},
        {"odometer wrap 99850 -> 120 is 270 km", 0, false, true, 0, 99850, 120, 0, 0, 0, false, 2700},
        {"km included swallows a short trip", 0, false, true, 0, 0, 3, 5, 0, 0, false, 0},
        {"km included comes off a longer one", 0, false, true, 0, 0, 8, 5, 0, 0, false, 30},
        {"type 1 takes the km part above the minimum", 1, true, true, 125, 0, 42, 0, 0, 0, false, 420},
        {"type 1 keeps the minimum", 1, true, true, 60, 0, 10, 0, 0, 0, false, 300},
        {"type 1 takes the time part", 1, true, true, 240, 0, 10, 0, 0, 0, false, 480},
        {"type 2 sums both beyond MaxKm", 2, true, true, 125, 0, 30, 5, 20, 0, false, 250 + 250},
        {"type 2 within MaxKm is type 1", 2, true, true, 125, 0, 25, 5, 20, 0, false, 300},
        {"type 3 half an hour is the minimum", 3, true, true, 30, 0, 50, 0, 0, 0, false, 300},
        {"type 3 beyond an hour adds hours and km", 3, true, true, 150, 0, 5, 0, 0, 0, false, 300 + 180 + 50},
        {"minutes included come off the time", 0, true, false, 90, 0, 0, 0, 0, 30, false, 120},
        {"minutes included never go negative", 0, true, false, 20, 0, 0, 0, 0, 30, false, 0},
        {"the minimum is added on request", 0, true, false, 60, 0, 0, 0, 0, 0, true, 120 + 300},
    };
    for (const Case& c : cases) {
        TPriceInputs in = Base();
        in.HourPayType = c.type;
        in.hourpay = c.hourpay;
        in.isKmEnabled = c.kmEnabled;
        // DateTime counts seconds, so minutes are multiplied by 60. Zero minutes leave the end
        // equal to the begin.
        in.hourEnd = DateTime{in.hourBegin.secs + c.minutes * 60};
        in.KmBeginHourPay = c.kmBegin;
        in.KmEndHourPay = c.kmEnd;
        in.rate.KmIncluded = c.kmIncluded;
        in.rate.MaxKm = c.maxKm;
        in.rate.MinutesIncluded = c.minutesIncluded;
        in.isAddMinPrice = c.addMin;
        const TPriceResult r = CalculatePrice(in, false);
        EXPECT_EQ(r.PRICE, C(c.expected)) << c.what << ": " << r.PRICE.ToString();
        // Without services, discount or rounding in the inputs, the pre-calculated price and the
        // final price must agree.
        EXPECT_EQ(r.PreCalculatedPrice, C(c.expected)) << c.what;
    }
    // A reading lower than the begin means the counter rolled over, at the next power of ten above
    // the begin: 100000 - 99850 + 120 = 270, but 1000 - 950 + 20 = 70.
    EXPECT_DOUBLE_EQ(OdometerKm(99850, 120), 270);
    EXPECT_DOUBLE_EQ(OdometerKm(950, 20), 70);
    EXPECT_DOUBLE_EQ(OdometerKm(100, 130.5), 30.5);
}

TEST(OrderPrice, ForceCountsKilometresOfARouteLength) {
    TPriceInputs in = Base();
    // isKmEnabled stays off here, so the 7.5 km are priced at 10 each solely because the second
    // argument forces it.
    in.KmEndHourPay = 7.5;
    EXPECT_EQ(CalculatePrice(in, true).PRICE, C(75));
    // Without force and nothing checked the km are not priced: the price stays.
    in.PRICE = C(200);
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(200));
}

// The order of the fallbacks is what matters: a calculated or pre-calculated amount comes before
// the route price, and the route price before the price already held.
TEST(OrderPrice, ServicesTaximeterRouteAndFallbacks) {
    TAdditionalService fixed100;
    fixed100.Price = C(100);
    TAdditionalService pct10;
    pct10.PercentPrice = 10;
    TAdditionalService removed;
    removed.Price = C(1000);
    // flag2 marks a service taken off the order. Its 1000 must be absent from the sum: 500 + 100 =
    // 600, and the 10 % is taken of those 600, giving 660.
    removed.flag2 = true;

    struct Case {
        const char* what;
        double price, preCalc;
        std::vector<TAdditionalService> services;
        // An empty optional leaves routePrice unset, whereas 0.0 sets it to zero; a zero route
        // price must not replace the price of 250.
        std::optional<double> route;
        bool complexEnabled;
        std::optional<double> taximeter;
        // The two differ when a service or a fallback supplies the amount: a route price that is
        // not enabled for summing shows in PRICE while the pre-calculated price stays 0.
        double expected, expectedPreCalc;
    } cases[] = {
        {"services 100 + 10 % on 500 give 660", 0, 500, {fixed100, pct10, removed}, {}, false, {}, 660, 500},
        {"nothing: the price stays", 250, 0, {}, {}, false, {}, 250, 0},
        {"a pre-calculated price wins over the price", 250, 400, {}, {}, false, {}, 400, 400},
        {"a fixed service alone, whatever the price held", 250, 0, {fixed100}, {}, false, {}, 100, 0},
        {"route editor without price falls back to the price", 250, 0, {}, 0.0, false, {}, 250, 0},
        {"route price when nothing else prices", 250, 0, {}, 180.0, false, {}, 180, 0},
        {"route price summed when enabled", 0, 0, {}, 180.0, true, {}, 180, 180},
        {"taximeter sum", 0, 0, {}, {}, false, 95.5, 95.5, 95.5},
    };
    for (const Case& c : cases) {
        TPriceInputs in = Base();
        in.PRICE = C(c.price);
        in.PreCalculatedPrice = C(c.preCalc);
        in.services = c.services;
        if (c.route)
            in.routePrice = C(*c.route);
        in.isComplexEnabled = c.complexEnabled;
        if (c.taximeter) {
            in.isTaximeter = true;
            in.taximeterSum = C(*c.taximeter);
        }
        const TPriceResult r = CalculatePrice(in, false);
        EXPECT_EQ(r.PRICE, C(c.expected)) << c.what << ": " << r.PRICE.ToString();
        EXPECT_EQ(r.PreCalculatedPrice, C(c.expectedPreCalc)) << c.what;
    }
}

// Method 0 rounds to the nearest step and method 1 rounds up, leaving exact multiples alone. Kind
// 1 settles halves to the even number (102.5 gives 102, 103.5 gives 104), but the larger steps
// settle them upwards: 125 to tens gives 130, although 12 is the even neighbour of 12.5.
TEST(OrderPrice, RoundingKindsAndMethods) {
    struct Case {
        // The value is the step for kind 6; the other kinds have a fixed step and are tested with
        // 0.
        int type, method, value;
        double in, out;
    } cases[] = {
        {0, 0, 0, 12.37, 12.37},
        {0, 1, 0, 12.37, 12.37},
        {1, 0, 0, 102.5, 102},
        {1, 0, 0, 103.5, 104},
        {1, 0, 0, 102.4, 102},
        {1, 1, 0, 102.01, 103},
        {1, 1, 0, 102, 102},
        {2, 0, 0, 12.4, 10},
        {2, 0, 0, 12.5, 15},
        {2, 1, 0, 10.01, 15},
        {2, 1, 0, 10, 10},
        {3, 0, 0, 124.9, 120},
        {3, 0, 0, 125, 130},
        {3, 1, 0, 120.5, 130},
        {3, 1, 0, 120, 120},
        {4, 0, 0, 149.9, 100},
        {4, 0, 0, 150, 200},
        {4, 1, 0, 100.01, 200},
        {5, 0, 0, 124.9, 100},
        {5, 0, 0, 125, 150},
        {5, 1, 0, 100.5, 150},
        {5, 1, 0, 150, 150},
        {6, 0, 20, 129.9, 120},
        {6, 0, 20, 130, 140},
        {6, 1, 20, 120.01, 140},
        {6, 1, 20, 140, 140},
        // A rounding value of 0 or less has nothing to round to.
        {6, 0, 0, 129.9, 129.9},
        {6, 1, -5, 129.9, 129.9},
        // Unknown methods and kinds leave the price alone.
        {3, 2, 0, 124.9, 124.9},
        {7, 0, 0, 124.9, 124.9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundPrice(C(c.in), c.type, c.method, c.value), C(c.out))
            << "kind " << c.type << " method " << c.method << " value " << c.value << " on " << c.in;

    // The rounding is the last step of the calculation.
    TPriceInputs in = Base();
    // 129.9 is nearer to 120 than to 140, so the fallback price itself goes through the rounding.
    in.PRICE = C(129.9);
    in.rate.PriceRoundType = 6;
    in.rate.PriceRoundValue = 20;
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(120));
}

TEST(OrderPrice, DiscountRules) {
    // A percent above zero takes precedence over a sum: the percent case also carries a sum of 50,
    // yet 155.55 loses just 10 %, to 139.995, which Currency's four decimals hold exactly.
    auto rule = [](bool isFree, double limit, double sum, double pct) {
        TDiscountRule r;
        // A rule without this flag gives 0, not the undiscounted price, so a caller must check it
        // before using the result.
        r.found = true;
        r.isFree = isFree;
        r.FreeLimit = C(limit);
        r.DiscountSum = C(sum);
        r.DiscountPercent = C(pct);
        return r;
    };
    struct Case {
        const char* what;
        TDiscountRule r;
        double price, out;
    } cases[] = {
        {"free within the limit", rule(true, 300, 0, 0), 300, 0},
        {"free above the limit pays the rest", rule(true, 300, 0, 0), 420, 120},
        {"percent", rule(false, 0, 50, 10), 155.55, 139.995},
        {"sum", rule(false, 0, 50, 0), 155, 105},
        {"sum above the price is free", rule(false, 0, 200, 0), 155, 0},
        {"no row prices nothing", TDiscountRule{}, 155, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DiscountPrice(c.r, C(c.price)), C(c.out)) << c.what;
}

// The same inputs are reused throughout, and each block switches off the kind that won before it,
// in the order VIP, phone, simple, card.
TEST(OrderPrice, DiscountKindsTakeTheFirstThatApplies) {
    TDiscountRule vip;
    vip.found = true;
    vip.DiscountSum = C(20);
    TDiscountRule phone;
    phone.found = true;
    phone.DiscountPercent = C(50);

    TPriceInputs in = Base();
    in.PRICE = C(155.5);
    in.isDiscount = true;
    in.rate.MaxDiscountPercent = 10;
    in.isEnabledDiscountSimple = true;
    in.CardKey = 3;
    in.cardDiscount = 10;
    in.vipDiscount = vip;
    in.phoneDiscount = phone;

    in.DiscountVIPKey = 1;
    in.DiscountPhoneKey = 2;
    TPriceResult r = CalculatePrice(in, false);
    EXPECT_EQ(r.PRICE, C(135.5));
    EXPECT_EQ(r.PriceFull, C(155.5));

    // A zero key disables the kind even though its loaded rule is still in the inputs; 155.5 then
    // falls to the phone rule's 50 %.
    in.DiscountVIPKey = 0;
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(77.75));

    // Simple discount: 155.5 rounds to 156, 156 x 90 / 100 = 140.4, whole part 140.
    in.DiscountPhoneKey = 0;
    r = CalculatePrice(in, false);
    EXPECT_EQ(r.PRICE, C(140));
    EXPECT_EQ(r.PriceFull, C(155.5));

    // Card discount: 155 x 90 / 100 = 139.5, whole part 139; rounded to tens it shows 140.
    in.isEnabledDiscountSimple = false;
    in.PRICE = C(155);
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(139));
    // Rounding comes after the discount has been cut to whole units, so it works on 139.
    in.rate.PriceRoundType = 3;
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(140));
    in.rate.PriceRoundType = 0;
    // A card discount starts again from the full price kept from before, unless forced.
    in.PriceFull = C(200);
    EXPECT_EQ(CalculatePrice(in, false).PRICE, C(180));
    EXPECT_EQ(CalculatePrice(in, false).PriceFull, C(200));

    // Without the discount box no full price is kept.
    in.isDiscount = false;
    // The inputs still hold a full price of 200 from the step above; the result must come back
    // with zero rather than carry it on.
    r = CalculatePrice(in, false);
    EXPECT_EQ(r.PRICE, C(155));
    EXPECT_EQ(r.PriceFull, Currency{});
}

TEST(OrderPrice, AutoPrice) {
    TPriceInputs in = Base();
    TAutoPriceInputs a;
    a.TC_percent = 10;
    a.TC_tax = C(15);
    // Counts the calls, because asking for the route length is to happen only when it is needed.
    int asked = 0;
    a.routeKm = [&] {
        ++asked;
        return 12.0;
    };

    // A price typed by hand gets the order type's percent (rounded to whole) and tax.
    in.PRICE = C(125);
    TAutoPriceResult r = AutoPrice(a, in);
    EXPECT_TRUE(r.applied);
    // 10 % of 125 is 12.5, and the half goes to the even 12.
    EXPECT_EQ(r.price.PRICE, C(125 + 12 + 15));
    EXPECT_EQ(asked, 0);

    // No price: the route length from the map is priced by the kilometre.
    in.PRICE = C(0);
    r = AutoPrice(a, in);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(r.kmTaken);
    EXPECT_DOUBLE_EQ(r.routeKm, 12.0);
    // 12 km at 10 each. The percent and tax are not added on this path, or the result would be
    // 147.
    EXPECT_EQ(r.price.PRICE, C(120));

    // Zone price kind.
    a.CalcBasePriceType = 1;
    a.zonePrice = C(200);
    EXPECT_EQ(AutoPrice(a, in).price.PRICE, C(200 + 20 + 15));

    // A longer route or hour pay keeps the card's price.
    a.routePointCount = 3;
    EXPECT_FALSE(AutoPrice(a, in).applied);
    // Back to two points, so that hour pay is the sole reason left for the refusal below.
    a.routePointCount = 2;
    in.hourpay = true;
    EXPECT_FALSE(AutoPrice(a, in).applied);
}

}  // namespace
}  // namespace dorvik::desktop
