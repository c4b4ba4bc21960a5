// The cached order's change test and copy, the offer and free-order lines built from it,
// and the order the drivers' list is kept in: decisions that need no database.
#include <gtest/gtest.h>

#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/frame/lines.h"
#include "mobgate/server/server.h"

namespace {

using mobgate::DriverRecord;
using mobgate::OrderDate;
using mobgate::ZakazRecord;

// The common starting point for these tests: order 7 from "Ленина ул." 5 to "Садовая ул." 7, in
// the distribution state. It returns a new record on each call, so two calls give equal orders
// that a test can then make differ in one field. Fields not set here keep their defaults, and the
// empty attributes and missing parts expected further down rely on that.
ZakazRecord Order() {
    ZakazRecord z;
    z.UniKey = 7;
    z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
    z.ZAKAZ_TYPE = 1;
    z.ZoneFrom = 3;
    z.StreetFrom = "Ленина ул.";
    z.HouseFrom = "5";
    z.StreetTo = "Садовая ул.";
    z.HouseTo = "7";
    z.Price = "300";
    z.FullTrace = "Ленина 5 - Садовая 7";
    return z;
}

TEST(OrderRecordTest, OnlyWhatDriversSeeCountsAsAChange) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything; a case
        // that captured a local would no longer compile.
        void (*change)(ZakazRecord&);
        bool changed;
    } cases[] = {
        {"street", [](ZakazRecord& z) { z.StreetFrom = "Другая"; }, false},
        {"house", [](ZakazRecord& z) { z.HouseTo = "9"; }, false},
        {"zone name", [](ZakazRecord& z) { z.NAMEZONE = "Центр"; }, false},
        {"fines", [](ZakazRecord& z) { z.Fines = "100"; }, false},
        {"pre-order timer",
         [](ZakazRecord& z) {
             // PREDV is a different field from PREDV_DATETIME, which holds the pickup time printed
             // in the drivers' lines. This case covers PREDV alone.
             z.PREDV = OrderDate{OrderDate::State::Valid, 99};
         },
         false},
        {"price text alone", [](ZakazRecord& z) { z.Price = "300.00"; }, false},
        {"route", [](ZakazRecord& z) { z.FullTrace += "!"; }, true},
        {"state", [](ZakazRecord& z) { z.ZAKAZPLACE = proc::ZakazPlace::ToClient; }, true},
        {"driver", [](ZakazRecord& z) { z.Driver = 2; }, true},
        {"lock", [](ZakazRecord& z) { z.LOCKBAS = 1; }, true},
        {"price value", [](ZakazRecord& z) { z.PriceValue = 310; }, true},
        {"destination zone name", [](ZakazRecord& z) { z.NameZoneTo = "Север"; }, true},
    };
    for (const auto& c : cases) {
        // Both records are built anew for each case, so the one changed field is their sole
        // difference and no case inherits the change of the one before.
        ZakazRecord cached = Order(), loaded = Order();
        c.change(loaded);
        // The comparison answers "equal" while the table says "changed", hence the negation. The
        // text "300.00" against "300" must still compare equal, whereas PriceValue 310 must not: a
        // price change is recognised by the number, not by its text.
        EXPECT_EQ(!mobgate::OrderRecordEquals(cached, loaded), c.changed) << c.what;
    }
}

TEST(OrderRecordTest, DatesCompareByStateAndAnUnreadableOneEqualsNothing) {
    const OrderDate null{OrderDate::State::Null, 0}, invalid{OrderDate::State::Invalid, 0},
        a{OrderDate::State::Valid, 10}, b{OrderDate::State::Valid, 11};
    EXPECT_TRUE(null == null);
    // An invalid date behaves like a floating-point NaN: it differs even from itself. Code that
    // looks for an unreadable date has to test the state, because comparing with another invalid
    // date never matches.
    EXPECT_FALSE(invalid == invalid);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == null);
    ZakazRecord x = Order(), y = Order();
    // Both orders get the same invalid date and agree in everything else, so the date alone makes
    // them unequal.
    x.DateTaxiGo = y.DateTaxiGo = invalid;
    EXPECT_FALSE(mobgate::OrderRecordEquals(x, y)) << "an unreadable date is a change on every refresh";
}

TEST(OrderRecordTest, ACopiedRowKeepsTheFirstLoadAndTheDistribution) {
    ZakazRecord cached = Order();
    cached.NAMEZONE = "Центр";
    cached.ModuleType = 2;
    cached.DateIn = OrderDate{OrderDate::State::Valid, 1000};
    // From here on the cached order gets the progress of its distribution. The loaded record below
    // leaves these fields at their defaults, so assigning the whole record would wipe them, and
    // driver 5 would no longer count as having been offered the order.
    cached.CircleNumber = 3;
    cached.isInCircle = true;
    cached.IterationCount = 2;
    cached.OfferedDrivers.Add(5);
    ZakazRecord loaded = Order();
    // The loaded row differs in fields of both kinds: zone name, module type and DateIn must keep
    // their cached values, while ZoneFrom and Driver must be taken over.
    loaded.NAMEZONE = "Север";
    loaded.ZoneFrom = 4;
    loaded.ModuleType = 9;
    loaded.DateIn = OrderDate{OrderDate::State::Valid, 2000};
    loaded.Driver = 8;
    // The target comes first and the source second. Swapping them would still compile, as both are
    // the same type, but would leave the cached order untouched.
    mobgate::CopyOrderRecord(cached, loaded);
    EXPECT_EQ(cached.NAMEZONE, "Центр");
    EXPECT_EQ(cached.ModuleType, 2);
    EXPECT_EQ(cached.DateIn.secs, 1000);
    // ZoneFrom moves from 3 to 4 while NAMEZONE stays "Центр", so after a copy the zone's name can
    // belong to an earlier zone than its key.
    EXPECT_EQ(cached.ZoneFrom, 4);
    EXPECT_EQ(cached.Driver, 8);
    EXPECT_EQ(cached.CircleNumber, 3);
    EXPECT_TRUE(cached.isInCircle);
    EXPECT_EQ(cached.IterationCount, 2);
    EXPECT_TRUE(cached.OfferedDrivers.Contains(5));
}

TEST(OrderRecordTest, OfferedDriversForgetEveryOfferOfASkippingDriver) {
    // Driver 3 is added before and after driver 4, so a removal that stopped at the first match
    // could leave the later offer behind. The key list must end as exactly 4.
    mobgate::OfferedList l;
    l.Add(3);
    l.Add(4);
    l.Add(3);
    l.RemoveAll(3);
    EXPECT_FALSE(l.Contains(3));
    EXPECT_TRUE(l.Contains(4));
    EXPECT_EQ(l.Keys(), std::vector<int>{4});
}

TEST(OrderLinesTest, ADatabaseTextNeverEndsAValue) {
    mobgate::AttrLine line("NEWZ");
    // Values stand between double quotes, so a raw quote inside one would end it early and the
    // rest would be read as further attributes. Add puts an apostrophe in its place by default, or
    // the character given as third argument, here '^'. It returns the line, which allows chaining.
    line.Add("StreetFrom", "ул. \"Новая\"").Add("FullTrace", "a\"b", '^');
    EXPECT_EQ(line.Text(), "NEWZ StreetFrom=\"ул. 'Новая'\" FullTrace=\"a^b\"");
}

class ServerLinesTest : public ::testing::Test {
  protected:
    // Must stay declared before the lock below. Members are built in declaration order and
    // destroyed in reverse, so the server exists before its lock is taken and outlives its
    // release. Each test gets its own fixture, so settings and lists changed by one test do not
    // reach the next.
    mobgate::k_mobgate server;
    // The test's thread works as the main worker.
    std::unique_lock<mobgate::MainWorkerLock> state{server.StateLock()};
};

TEST_F(ServerLinesTest, OfferAndFreeOrderLinesWithEveryDisplayFlagOff) {
    ZakazRecord z = Order();
    // With the flags off, StreetFrom is still sent but empty, while StreetTo and Price are left
    // out altogether. The first argument, 25, comes back as TS.
    EXPECT_EQ(server.Distribution().FormatNewZakazMessage(25, z),
              "NEWZ ORDER=\"7\" StreetFrom=\"\" hourpay=\"0\" TS=\"25\"");
    // The free-order line names its attributes even when there is nothing to show, and sends them
    // empty.
    EXPECT_EQ(
        server.Distribution().FormatSndpMessage(z),
        "SNDP ZakazUniKey=\"7\" StreetFrom=\"\" Geo=\"\" DateIn=\"\" TaxiName=\"\" TNC=\"\" RateName=\"\" "
        "ISPREDV=\"0\"");
}

TEST_F(ServerLinesTest, OfferLineShowsWhatTheSettingsAsk) {
    ZakazRecord z = Order();
    z.StreetFrom = "Ленина \"Б\"";
    z.isPredv = true;
    z.PREDV_DATETIME =
        OrderDate{OrderDate::State::Valid, dorvik::db::DateTime::FromCivil(2026, 3, 1, 9, 30).secs};
    server.Properties()->JShowAddressFrom = true;
    server.Properties()->JShowNewPredv = true;
    server.Properties()->JShowPrice = true;
    server.Properties()->JShowNewZoneTo = true;
    z.NameZoneTo = "Север";
    // StreetFrom joins the street, its quotes turned into apostrophes, with house 5 and the pickup
    // time in brackets. StreetTo puts the zone name "Север" before the street and house 7.
    EXPECT_EQ(server.Distribution().FormatNewZakazMessage(20, z),
              "NEWZ ORDER=\"7\" StreetFrom=\"Ленина 'Б' 5( 01.03.26 09:30)\" hourpay=\"0\" "
              "StreetTo=\"Север Садовая ул. 7\" Price=\"300\" TS=\"20\"");
    server.Properties()->JShowPrice = false;
    // The setting is read anew for each line, and switching it off removes the attribute instead
    // of emptying it.
    EXPECT_EQ(server.Distribution().FormatNewZakazMessage(20, z).find("Price="), std::string::npos);
    // A pre-order without a pickup time: two blanks and the operator's word in the free list.
    z.PREDV_DATETIME = OrderDate{OrderDate::State::Null, 0};
    // The semicolon must vanish without a blank in its place: "Ленина; 1" with house 5 becomes
    // "Ленина 1 5", followed by the two blanks.
    z.StreetFrom = "Ленина; 1";
    server.Properties()->JFreeShowAddressFrom = true;
    EXPECT_NE(server.Distribution().FormatSndpMessage(z).find(" StreetFrom=\"Ленина 1 5  \" "),
              std::string::npos)
        << server.Distribution().FormatSndpMessage(z);
}

// The current order's line with every part it can carry: the trace with its comment,
// discount and card, the rate's taximeter attributes, the card's, the discounts' and the
// hourly payment's; and the two short answers of a driver without an order.
TEST_F(ServerLinesTest, CurrentOrderLineWithEveryPart) {
    mobgate::RateRecord rate;
    // The key ties the rate to the order below, whose Rate is 4; through it the line gets the
    // rate's name and its taximeter values.
    rate.UniKey = 4;
    rate.RateName = "Город";
    rate.isShowClientCard = rate.isShowDiscount = rate.isEnterClientCard = rate.isAutoStartGPS = true;
    rate.RecalcInterCity = true;
    rate.StopPrice = 2.5f;
    rate.KmIncluded = 3;
    rate.JMinPrice = 120;
    rate.OrderPlaceEnterKmBegin = 2;
    rate.PriceLanding = 80;
    rate.OneKmHourPrice = 15;
    rate.HourPrice = 400;
    rate.MinHourPrice = 200;
    rate.GPSLimitSpeedTo = 5;
    rate.GPSNoSatTime = 30;
    rate.PriceRoundType = 1;
    rate.PriceRoundValue = 10;
    rate.OrderExitTypeCount = 2;
    rate.ClientRadiusTaximeterStart = 150;
    rate.GPXR = "1;2;3";
    server.Rules().SetRates({rate});
    server.Properties()->JShowComment = true;
    server.Properties()->JSendPhone = true;
    // With both phone settings on, the number goes out twice: at the end of the trace and in the
    // Phone attribute.
    server.Properties()->JSendPhoneComment = true;
    server.Properties()->IsKmHourPay = true;

    ZakazRecord z = Order();
    z.Rate = 4;
    z.PLACE = "у \"аптеки\"";
    z.Phone = "+79001112233";
    z.isTaximeter = true;
    z.isKmEnabled = true;
    z.LatFrom = 55.75;
    z.LonFrom = 37.61;
    z.TaxiName = "Север";
    z.TIMETOCLIENT = 7;
    z.Card = 12;
    z.CardNumber = "12345678";
    z.CardSum = 250;
    z.CardActiveBalance = 1500.5;
    z.CardDiscount = 5;
    z.CardisHasCash = true;
    z.OtherServiceCount = 3;
    z.isDiscount = true;
    z.Discount = 30;
    z.DiscountPercent = 10;
    z.DiscountLimit = 100;
    z.DiscountString = "скидка";
    z.PriceFull = 330;
    z.OrgName = "ООО Ромашка";
    // The name itself does not reach the driver: the line says VIPFIO="да".
    z.VIPFIO = "Иванов";
    z.hourpay = 1;
    z.KmBeginHourPay = 12;
    z.KmEndHourPay = 40;
    // Half past nine is the base for the times below: 600 seconds later gives 09:40, 900 later
    // 09:45:00 and 3600 earlier 08:30. DateTaxiGo and the end of hourly payment stay unset and
    // come out as an empty value and as 00:00:00.
    const std::int64_t nine = dorvik::db::DateTime::FromCivil(2026, 3, 1, 9, 30).secs;
    z.DateBegin = OrderDate{OrderDate::State::Valid, nine};
    z.DateTaxiWait = OrderDate{OrderDate::State::Valid, nine + 600};
    z.DateBeginHourPay = OrderDate{OrderDate::State::Valid, nine + 900};
    z.isPredv = true;
    z.PREDV_DATETIME = OrderDate{OrderDate::State::Valid, nine - 3600};
    // The line is built from the server's own list of orders, where the driver's ActiveZakaz is
    // looked up, so the order must be in that list before the driver is told.
    server.Distribution().Orders().Append(z);

    DriverRecord d;
    d.UniKey = 3;
    d.Socket = 41;
    d.ActiveZakaz = 7;
    // Clears the queued lines first, so that each call sees its own output alone. Anything other
    // than exactly one line comes back as a text with the count, which matches no expected line
    // and shows up in the failure. The driver is taken by reference because the call may change
    // him.
    auto told = [&](DriverRecord& driver) {
        server.Port().OutLines.clear();
        EXPECT_TRUE(server.Distribution().SendDriverZakazInfo(driver));
        return server.Port().OutLines.size() == 1
                   ? std::string(server.Port().OutLines[0].Text())
                   : std::string("lines: ") + std::to_string(server.Port().OutLines.size());
    };
    // The whole line is compared, so the order of attributes, the doubled blanks around DPER and
    // the closing line break all count. In the trace, "( 30.00)" is the order's discount and
    // "{-5.00%}" the card's.
    EXPECT_EQ(
        told(d),
        "INFZ FullTrace=\"Ленина 5 - Садовая 7\\у ^аптеки^( 30.00){-5.00%} +79001112233\""
        " LatF=\"55.750000\" LonF=\"37.610000\" TaxiName=\"Север\" TTCL=\"7\" RKEY=\"4\" CSUM=\"250.00\""
        " CABA=\"1500.50\" CHCA=\"1\" CNUM=\"XXXX5678\" CDIS=\"5.00\" CKEY=\"12\" ZakazRate=\"Город\""
        " PriceStop=\"2.50\" TKI=\"3.00\" TMI=\"120.00\" TOPEKB=\"2\" TPL=\"80.00\" TOKHP=\"15.00\""
        " THP=\"400.00\" TMHP=\"200.00\" TAST=\"1\" TSZPB=\"8\" TLST=\"5\" TNST=\"30\" PRT=\"1\" PRV=\"10\""
        " OSCOUNT=\"3\" OECOUNT=\"2\" TECC=\"1\" TSDI=\"1\" TSCC=\"1\" TRIC=\"1\" TSGPXCT=\"3\" TSRAD=\"150\""
        " GPXR=\"1;2;3\" Price=\"300\" ZakazState=\"14\" StreetFrom=\"Ленина ул.\" StreetTo=\"Садовая ул.\""
        " hourpay=\"1\" isKmEnabled=\"1\" isTaximeter=\"1\" HouseFrom=\"5\" VIPFIO=\"да\""
        " Phone=\"+79001112233\" PREDV=\"01.03.26 08:30\" DateBegin=\"01.03.26 09:30\""
        " DateTaxiWait=\"01.03.26 09:40\" DateTaxiGo=\"\" DISS=\"1\" DS=\"скидка\"  DPER=\"10.00\" "
        " DLIM=\"100.00\" PIFU=\"330.00\" OrgName=\"ООО Ромашка\" IsKmHourPay=\"1\""
        " DateBeginHourPay=\"09:45:00\" DateEndHourPay=\"00:00:00\" KmEndHourPay=\"40\""
        " KmBeginHourPay=\"12\" UniKey=\"7\"\r\n");
    d.ActiveZakaz = 0;
    EXPECT_EQ(told(d), "INFZ ZakazState=\"100\"\r\n");
    // Order 8 is not in the list. The driver gets a bare INFZ, the call still returns true, and
    // his ActiveZakaz is reset, so asking again would give the answer with state 100.
    d.ActiveZakaz = 8;
    EXPECT_EQ(told(d), "INFZ\r\n");
    EXPECT_EQ(d.ActiveZakaz, 0) << "an order that is gone is forgotten";
}

TEST_F(ServerLinesTest, SortKindsKeepTiesInTheirOrderAndKindFourMovesOnlyTheBetterOnBoth) {
    auto add = [&](int key, int queue, int rating, float balance) {
        DriverRecord d;
        d.UniKey = key;
        d.Queue = queue;
        d.RatingFinal = rating;
        d.ActiveBalance = balance;
        server.Drivers()->push_back(d);
    };
    auto order = [&] {
        std::vector<int> keys;
        for (const auto& d : *server.Drivers()) keys.push_back(d.UniKey);
        return keys;
    };
    add(1, 3, 50, 10.5f);
    add(2, 1, 90, 10.7f);
    add(3, 2, 90, -5);
    add(4, 1, 10, 10.5f);
    struct Case {
        int kind;
        std::vector<int> expected;
    } cases[] = {
        {0, {2, 4, 3, 1}},  // queue
        {2, {2, 4, 1, 3}},  // balance, highest first, by its fractions too; ties as they stood
        {3, {2, 3, 1, 4}},  // rating
        {5, {2, 3, 1, 4}},  // an unknown kind leaves the list as it is
    };
    // The list is not refilled between cases, so each kind sorts what the previous one left, and
    // the rows depend on their sequence. Balance, for example, starts from 2, 4, 3, 1: drivers 4
    // and 1 tie at 10.5, and 4 stays ahead although 1 was added first.
    for (const auto& c : cases) {
        server.Properties()->JDistribution = c.kind;
        server.Distribution().SortDriverList();
        EXPECT_EQ(order(), c.expected) << "kind " << c.kind;
    }
    // Kind 4 from 1(q3,r50) 2(q1,r90) 3(q2,r90) 4(q1,r10): the runs (1,2) become (2,1) and
    // (3,4) stay; merging them, 3 passes 1 (earlier and better) but 4 does not.
    server.Drivers()->clear();
    add(1, 3, 50, 0);
    add(2, 1, 90, 0);
    add(3, 2, 90, 0);
    add(4, 1, 10, 0);
    // A driver passes another under this kind when his queue number is lower and his rating
    // higher. Drivers 1 and 4 each win on one count, so neither passes the other and their order
    // depends on how the list stood before; that is why it is refilled above.
    server.Properties()->JDistribution = mobgate::DriverSort::RatingThenQueue;
    server.Distribution().SortDriverList();
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 1, 4}));
}

TEST_F(ServerLinesTest, RequirementsOfAnOrderAgainstWhatACarHas) {
    server.Properties()->isLoadDriversFromTask = true;
    // Requirement 1 (a range) and 2 (a property) asked by order 7; car 1 has both, car 2 has
    // the range too narrow, car 3 lacks the property.
    server.Rules().SetCarRequirements({{1, true, 1, 1, 4},
                                       {2, false, 1, 0, 0},
                                       {1, true, 2, 4, 8},
                                       {2, false, 2, 0, 0},
                                       {1, true, 3, 3, 3}});
    // Each entry gives the requirement, the order and the value asked. Order 7 asks for 3 under
    // requirement 1: car 1's range of 1 to 4 holds it, car 2's 4 to 8 does not. Order 8 has no
    // entry, so even car 3 meets it.
    server.Rules().SetOrderRequirements({{1, 7, 3}, {2, 7, 0}});
    struct Case {
        int order, car;
        bool meets;
    } cases[] = {{7, 1, true}, {7, 2, false}, {7, 3, false}, {8, 3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(server.Rules().IsCarMeetsRequirements(c.order, c.car), c.meets) << c.order << "/" << c.car;
    // Car 3 has just been refused for order 7; with the setting off the same lists are ignored and
    // the same pair passes.
    server.Properties()->isLoadDriversFromTask = false;
    EXPECT_TRUE(server.Rules().IsCarMeetsRequirements(7, 3))
        << "without the lists every car meets everything";
}

TEST_F(ServerLinesTest, ACircleGivesItsOrderToTheFreeListWhenItEndsInTheSearchOrTheNextShowsItFree) {
    auto circle = [](int type, int number, bool change, int to, bool asFree) {
        mobgate::ZakazDistributionRecord r;
        r.ZAKAZ_TYPE = type;
        r.JNumCircle = number;
        r.JChangeZakazPlace = change;
        r.JChangeZakazPlaceKey = to;
        r.JShowAsFree = asFree;
        return r;
    };
    // Circle 2 of type 1 moves its order to state 3, not 1, so it counts as free because circle 3
    // after it is shown as free. Circle 3 itself has no successor and changes nothing, so it does
    // not count. Circle 1 names state 1 but its change flag is off, so the key is ignored. Type 2
    // moves to state 1 with the flag on and counts by itself; type 3 has no circles and gets
    // false.
    server.Rules().SetCircles({circle(1, 1, false, 1, false), circle(1, 2, true, 3, false),
                               circle(1, 3, false, 1, true), circle(2, 1, true, 1, false)});
    struct Case {
        int type, circle;
        bool free;
    } cases[] = {{1, 1, false}, {1, 2, true}, {1, 3, false}, {2, 1, true}, {3, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(server.Rules().IsZakazInFreeFund(c.type, c.circle), c.free) << c.type << "/" << c.circle;
}

}  // namespace
