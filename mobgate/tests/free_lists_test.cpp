// Which waiting orders a driver is shown among the free orders (FREE) and the free
// pre-orders (ZPPP), and how each listed order reads in those lines, decided from the
// caches alone.
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/driverproto/free_lists.h"
#include "mobgate/server/server.h"
#include "mobgate/tests/rules_edit.h"

namespace {

using mobgate::DriverRecord;
using mobgate::FreeOrderLists;
using mobgate::k_mobgate;
using mobgate::OrderDate;
using mobgate::ZakazRecord;
using mobgate::testing::EditCircles;
using mobgate::testing::EditOrderTypes;

std::int64_t Civil(int y, int mo, int d, int h, int mi) {
    return dorvik::db::DateTime::FromCivil(y, mo, d, h, mi).secs;
}

// A small office: order types 1 (drivers' own) and 2 (shown to analogue types), one tariff
// that checks GPS for taximeter orders, one circle per type, and a driver of type 1 in
// zone 1, region 1.
void Configure(k_mobgate& s, DriverRecord& d) {
    mobgate::ServerProperties& p = *s.Properties();
    // Starts from the widest selection: no zone or region limit, so a case that wants one sets
    // JFreeZakaz itself.
    p.JFreeZakaz = mobgate::FreeOrders::AllFree;
    p.JClientMainWindow = mobgate::NewOrderNotice::DialogAndFreeList;
    p.JParkType = mobgate::ParkType::Zone;
    p.JFreeShowAddressFrom = true;
    // These switches stay off throughout, and the exact lines expected below carry no attributes
    // for them. Turning one on here may change those strings.
    p.JFreeShowPayType = p.JFreeShowZoneTo = p.JFreeShowAddressTo = p.JFreeShowPrice = false;
    p.JFreeShowComment = p.JFreeShowZone = p.JFreeShowDateCreate = p.JFreeShowLPSrc = true;
    p.JFreeShowRateName = p.JFreeShowDiscount = true;
    // Off here, so the cases about car requirements must turn it on before their requirement rows
    // count.
    p.isLoadDriversFromTask = false;
    mobgate::ZakazTypeRecord own, analogue;
    own.UniKey = 1;
    own.CellColor = 255;
    own.ColorFontTrace = 7;
    analogue.UniKey = 2;
    analogue.CellColor = 65280;
    analogue.JShowFreeZakazTC = true;
    // The order matters: cases that edit types[1] mean the analogue type, key 2.
    s.Rules().SetOrderTypes({own, analogue});
    // Pairs order type 2 with car type 1, which is how the driver below, of type 1, can be shown
    // orders of type 2.
    s.Rules().SetCarTypeAnalogs({{2, 1}});
    mobgate::RateRecord rate;
    rate.UniKey = 1;
    rate.RateName = "Город";
    rate.isCheckGPSExists = true;
    s.Rules().SetRates({rate});
    std::vector<mobgate::ZakazDistributionRecord> circles;
    for (int type : {1, 2}) {
        mobgate::ZakazDistributionRecord circle;
        // Gives keys 11 and 12. The cases that add a car type to a circle name key 11, the circle
        // of order type 1.
        circle.UniKey = 10 + type;
        circle.ZAKAZ_TYPE = type;
        circle.JNumCircle = 1;
        circles.push_back(circle);
    }
    s.Rules().SetCircles(std::move(circles));
    // The cases rely on these numbers: key 7 is the one put in OfferedDrivers, car 3 the one in
    // the requirement rows, and zone 1 and region 1 match those that Order gives.
    d.UniKey = 7;
    d.CarType = 1;
    d.Car = 3;
    d.Zone = 1;
    d.GeoRegion = 1;
    d.ClientType = 1;
    d.Socket = 1;
}

// The office's circle of an order type changed by `edit`.
template <class Edit>
void EditCircle(k_mobgate& s, int type, const Edit& edit) {
    // Changes the row in place and leaves its other fields alone, so two calls for the same type
    // add up.
    EditCircles(s.Rules(), [&](auto& circles) {
        for (auto& r : circles)
            if (r.ZAKAZ_TYPE == type)
                return edit(r);
        // Reached only when no row has this type. Throwing stops the test, which could otherwise
        // pass with nothing changed.
        throw std::logic_error("no circle");
    });
}

// An order that suits the driver from Configure: same type, zone and region, and a known tariff.
// Only the state and key vary, so a test changes just the fields it is about. DateIn is Null,
// which leaves its place in the DateIn list empty.
ZakazRecord Order(int key, int state) {
    ZakazRecord z;
    z.UniKey = key;
    z.ZAKAZPLACE = state;
    z.ZAKAZ_TYPE = 1;
    z.ZoneFrom = 1;
    z.GeoRegion = 1;
    z.Rate = 1;
    z.StreetFrom = "Ленина ул.";
    z.HouseFrom = "5";
    z.DateIn = {OrderDate::State::Null, 0};
    return z;
}

// The keys a line lists, as its first attribute holds them.
std::string Keys(const std::string& line) {
    // The leading space and the opening quote make the search match the whole attribute name and
    // leave `from` at the first key after the skip below.
    const std::string start = " ZakazUniKey=\"";
    auto from = line.find(start);
    // "?" sets a line without the attribute apart from one with an empty list, which gives "". A
    // case expecting no orders therefore fails if the attribute itself is gone.
    if (from == std::string::npos)
        return "?";
    from += start.size();
    // For `FREE ZakazUniKey="100;" ...` this returns `100;`, with the closing separator kept. The
    // second argument is a length, hence the subtraction.
    return line.substr(from, line.find('"', from) - from);
}

// A small office: order types 1 (drivers' own) and 2 (shown to analogue types), one tariff
// that checks GPS for taximeter orders, one circle per type, and a driver of type 1 in
// zone 1, region 1.
class FreeListsTest : public ::testing::Test {
  protected:
    void SetUp() override { Configure(s, d); }
    // Both helpers pass the fixture's count, which the call overwrites with the number of orders
    // listed, so check it before building the next line.
    std::string Free(bool clearingOnly = false) { return lists.FreeZakazListLine(d, clearingOnly, count); }
    std::string Predv(bool clearingOnly = false) { return lists.FreePredvZakazLine(d, clearingOnly, count); }

    // Must stay ahead of `lists` and `state`, which are built from it. Members are destroyed in
    // reverse order, so the lock is released while the server still exists.
    k_mobgate s;
    FreeOrderLists lists{s.ProtocolParts()};

    // The test's thread works as the main worker.

    std::unique_lock<mobgate::MainWorkerLock> state{s.StateLock()};
    DriverRecord d;
    // Starts at a value no list can have, so an expected 0 proves that the call wrote it.
    int count = -1;
};

// One row of a selection table. `setup` receives the configured server and driver and the prepared
// order, and changes what the case is about; `listed` says whether the order must then appear.
struct SelectionCase {
    const char* name;
    std::function<void(k_mobgate&, DriverRecord&, ZakazRecord&)> setup;
    bool listed;
};

TEST_F(FreeListsTest, FreeListSelection) {
    // The first case changes nothing and must be listed. It shows that the starting order suits
    // the driver, so a later refusal comes from what its own setup changed.
    const SelectionCase cases[] = {
        {"searching order", [](auto&, auto&, auto&) {}, true},
        {"order with a driver", [](auto&, auto&, ZakazRecord& z) { z.Driver = 9; }, false},
        {"order taken", [](auto&, auto&, ZakazRecord& z) { z.ZAKAZPLACE = proc::ZakazPlace::ToClient; },
         false},
        {"pre-order on its timer",
         [](auto&, auto&, ZakazRecord& z) { z.ZAKAZPLACE = proc::ZakazPlace::OnTimer; }, false},
        {"in distribution, circle not shown as free",
         [](auto&, auto&, ZakazRecord& z) { z.ZAKAZPLACE = proc::ZakazPlace::Distribution; }, false},
        {"in distribution, circle shown as free",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             // The state alone is not enough, as the case before shows: an order in distribution
             // is listed here only once its circle is shown as free.
             EditCircle(s, 1, [](auto& c) { c.JShowAsFree = true; });
         },
         true},
        {"circle of the order's own number decides",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             z.CircleNumber = 2;
             EditCircle(s, 1, [](auto& c) {
                 c.JShowAsFree = true;
             });  // circle 1 only: circle 2 falls back to the default row
         },
         false},
        {"offers window: offered to this driver",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JClientMainWindow = mobgate::NewOrderNotice::FreeListOnly;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             // Key 7 is this driver. The circle is not shown as free, so the offer alone gets the
             // order listed; with key 8 in the next case it is not.
             z.OfferedDrivers.Add(7);
         },
         true},
        {"offers window: offered to another driver only",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JClientMainWindow = mobgate::NewOrderNotice::FreeListOnly;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             z.OfferedDrivers.Add(8);
         },
         false},
        {"offers window: an offered order ignores the zone",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JClientMainWindow = mobgate::NewOrderNotice::FreeListOnly;
             s.Properties()->JFreeZakaz = mobgate::FreeOrders::InZone;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             // The driver is in zone 1, so the zone limit set above would refuse this order if it
             // had not been offered to him.
             z.ZoneFrom = 4;
             z.OfferedDrivers.Add(7);
         },
         true},
        {"zone fan-out: other zone",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JFreeZakaz = mobgate::FreeOrders::InZone;
             z.ZoneFrom = 2;
         },
         false},
        {"zone fan-out: own zone",
         [](k_mobgate& s, auto&, auto&) { s.Properties()->JFreeZakaz = mobgate::FreeOrders::InZone; }, true},
        {"zone fan-out off with main window 2",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JFreeZakaz = mobgate::FreeOrders::InZone;
             s.Properties()->JClientMainWindow = 2;
             // The same foreign zone as in the refused case earlier; only the main window value
             // differs, and with 2 the zone limit no longer applies.
             z.ZoneFrom = 2;
         },
         true},
        {"region fan-out: other region",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JFreeZakaz = mobgate::FreeOrders::InGeoRegion;
             z.GeoRegion = 2;
         },
         false},
        {"taximeter order, tariff checks GPS, old application",
         [](auto&, DriverRecord& d, ZakazRecord& z) {
             z.isTaximeter = true;
             // The position is set so that only the application type, 1 from Configure, can be the
             // reason for refusal. The next two cases use type 5, first without a position and
             // then with one.
             d.Position.Lat = 55.7;
         },
         false},
        {"taximeter order, Android without a position",
         [](auto&, DriverRecord& d, ZakazRecord& z) {
             z.isTaximeter = true;
             d.ClientType = 5;
         },
         false},
        {"taximeter order, Android with a position",
         [](auto&, DriverRecord& d, ZakazRecord& z) {
             z.isTaximeter = true;
             d.ClientType = 5;
             d.Position.Lat = 55.7;
         },
         true},
        {"taximeter order, tariff unknown",
         [](auto&, auto&, ZakazRecord& z) {
             z.isTaximeter = true;
             // No tariff has key 99, so nothing asks for the GPS check and the order is listed
             // even for client type 1 without a position.
             z.Rate = 99;
         },
         true},
        {"car lacks a requirement",
         [](k_mobgate& s, auto&, auto&) {
             s.Properties()->isLoadDriversFromTask = true;
             // The order's row ends in 3, outside the 4 to 8 given here. The next case differs
             // only in this range, 1 to 4, which holds 3, and the order is listed.
             s.Rules().SetCarRequirements({{4, true, 3, 4, 8}});
             s.Rules().SetOrderRequirements({{4, 100, 3}});
         },
         false},
        {"car meets a requirement",
         [](k_mobgate& s, auto&, auto&) {
             s.Properties()->isLoadDriversFromTask = true;
             s.Rules().SetCarRequirements({{4, true, 3, 1, 4}});
             s.Rules().SetOrderRequirements({{4, 100, 3}});
         },
         true},
        {"own order published on the exchange", [](auto&, auto&, ZakazRecord& z) { z.ZembaKey = 55; }, false},
        {"exchange order taken by the office",
         [](auto&, auto&, ZakazRecord& z) {
             z.ZembaKey = 55;
             // The key on the exchange hides an order only while it is the office's own; with the
             // flag cleared the same key 55 does no harm.
             z.isOwn = false;
         },
         true},
        {"other car type", [](auto&, DriverRecord& d, auto&) { d.CarType = 3; }, false},
        {"analogue type, searching order", [](auto&, auto&, ZakazRecord& z) { z.ZAKAZ_TYPE = 2; }, true},
        {"analogue type, order type hides free orders from analogues",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZ_TYPE = 2;
             EditOrderTypes(s.Rules(), [](auto& types) { types[1].JShowFreeZakazTC = false; });
         },
         false},
        {"analogue type, circle does not send to analogues",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZ_TYPE = 2;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             // Being shown as free opens the circle to its own type only. The driver's type 1 is
             // an analogue of order type 2, so the circle must also send to analogues, as the next
             // case does.
             EditCircle(s, 2, [](auto& c) { c.JShowAsFree = true; });
         },
         false},
        {"analogue type, circle sends to analogues",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZ_TYPE = 2;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             EditCircle(s, 2, [](auto& c) { c.JShowAsFree = true; });
             EditCircle(s, 2, [](auto& c) { c.JSendToZTAnalog = true; });
         },
         true},
        {"type added to the circle",
         [](k_mobgate& s, DriverRecord& d, ZakazRecord& z) {
             d.CarType = 3;
             z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
             EditCircle(s, 1, [](auto& c) { c.JShowAsFree = true; });
             EditCircle(s, 1, [](auto& c) { c.JSendToZTAnalogAdd = true; });
             // Key 11 is the circle of order type 1, and 3 is the driver's type, which otherwise
             // has no link to that order type.
             s.Lists()->CarTypeAnalogAddList = {{11, 3, false}};
         },
         true},
        {"type added to the circle, order only searching",
         [](k_mobgate& s, DriverRecord& d, auto&) {
             d.CarType = 3;
             EditCircle(s, 1, [](auto& c) { c.JSendToZTAnalogAdd = true; });
             // The same addition as above, but the order stays in its searching state, where the
             // circle's added types do not count.
             s.Lists()->CarTypeAnalogAddList = {{11, 3, false}};
         },
         false},
    };
    // Each case gets its own server, driver and lists, so edits to rules and properties cannot
    // leak into the next. Of the fixture only `count` is used.
    for (const auto& c : cases) {
        k_mobgate server;
        std::lock_guard<mobgate::MainWorkerLock> state(server.StateLock());
        DriverRecord driver;
        Configure(server, driver);
        ZakazRecord z = Order(100, 1);
        // Runs before the order is appended and the line is built, so both see the finished setup.
        c.setup(server, driver, z);
        server.Distribution().Orders().Append(z);
        FreeOrderLists lists(server.ProtocolParts());
        EXPECT_EQ(Keys(lists.FreeZakazListLine(driver, false, count)), c.listed ? "100;" : "") << c.name;
        // The counter is shared by all the cases, so this also catches a call that leaves the
        // previous number in place.
        EXPECT_EQ(count, c.listed ? 1 : 0) << c.name;
    }
}

TEST_F(FreeListsTest, FreeLineListsEveryAttributeAlignedByOrder) {
    ZakazRecord a = Order(101, 1);
    // Quotes would end the attribute and semicolons separate the orders, so the text comes out as
    // `код '12'звонить`: quotes become apostrophes, while the semicolon and the line break are
    // dropped.
    a.PLACE = "код \"12\";\r\nзвонить";
    a.DateIn = {OrderDate::State::Valid, Civil(2026, 1, 10, 9, 0)};
    a.TaxiName = "Такси \"Вега\"";
    a.TaxiNameColor = 255;
    a.isDiscount = true;
    a.LatFrom = 55.75;
    a.LonFrom = 37.61;
    ZakazRecord b = Order(102, 14);
    EditCircle(s, 1, [](auto& c) { c.JShowAsFree = true; });
    b.ZoneFrom = 3;
    // Tariff 0 does not exist, so this order's place in RateName is empty.
    b.Rate = 0;
    // With no street the house number 5 is left out as well. The two spaces in the expected entry
    // come from the valid pickup date of 0, which has no text to show.
    b.StreetFrom.clear();
    b.isPredv = true;
    b.PREDV_DATETIME = {OrderDate::State::Valid, 0};
    b.DateIn = {OrderDate::State::Null, 0};
    std::vector<mobgate::RateRecord> rates = s.Rules().Rates();
    rates[0].RateName = "Город \"Центр\"";
    s.Rules().SetRates(std::move(rates));
    s.Distribution().Orders().Append(a);
    // Stands between the two listed orders in a state that is not free. It must leave no gap in
    // any attribute, since the lists are matched by position.
    s.Distribution().Orders().Append(ZakazRecord(Order(103, 13)));
    s.Distribution().Orders().Append(b);
    EXPECT_EQ(
        Free(),
        "FREE ZakazUniKey=\"101;102;\" StreetFrom=\"Ленина ул. 5 код '12'звонить;  ;\" Geo=\"1;3;\" "
        "DateIn=\"10.01.26 09:00;;\" TaxiName=\"Такси 'Вега';;\" RateName=\"Город 'Центр';;\" "
        "ISPREDV=\"0;1;\" "
        "TNC=\"255;;\" CC=\"255;255;\" CFT=\"7;7;\" LAT=\"55.750000;0;\" DISC=\"1;0;\" LON=\"37.610000;0;\"");
    EXPECT_EQ(count, 2);

    // With the office's display switches off, each order still has its place in every list.
    mobgate::ServerProperties& p = *s.Properties();
    // Hidden values do not all read alike: the zone and the discount become 0, the company name a
    // dash, the rest empty. Colours and coordinates have no switch here and stay.
    p.JFreeShowZone = p.JFreeShowDateCreate = p.JFreeShowLPSrc = p.JFreeShowRateName = p.JFreeShowDiscount =
        false;
    p.JFreeShowAddressFrom = p.JFreeShowComment = false;
    EXPECT_EQ(
        Free(),
        "FREE ZakazUniKey=\"101;102;\" StreetFrom=\";  ;\" Geo=\"0;0;\" DateIn=\";;\" TaxiName=\"-;-;\" "
        "RateName=\";;\" ISPREDV=\"0;1;\" TNC=\";;\" CC=\"255;255;\" CFT=\"7;7;\" LAT=\"55.750000;0;\" "
        "DISC=\"0;0;\" LON=\"37.610000;0;\"");
}

TEST_F(FreeListsTest, NothingSuitsGivesEveryAttributeEmpty) {
    s.Distribution().Orders().Append(Order(100, 13));
    // Even with no orders the line names each attribute, so its form is the same as that of a
    // filled one.
    EXPECT_EQ(
        Free(),
        "FREE ZakazUniKey=\"\" StreetFrom=\"\" Geo=\"\" DateIn=\"\" TaxiName=\"\" RateName=\"\" ISPREDV=\"\" "
        "TNC=\"\" CC=\"\" CFT=\"\" LAT=\"\" DISC=\"\" LON=\"\"");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(
        Predv(),
        "ZPPP ZakazUniKey=\"\" StreetFrom=\"\" Geo=\"\" DateIn=\"\" TaxiName=\"\" CC=\"\" CFT=\"\" TNC=\"\" "
        "RateName=\"\" DISC=\"\"");
    EXPECT_EQ(count, 0);
}

TEST_F(FreeListsTest, ClearingOnlyListsKeepOnlyCashlessOrders) {
    // Two orders for each list, one cash and one cashless. State 1 puts a pair among the free
    // orders, and state 11 with the flag below among the pre-orders.
    ZakazRecord cash = Order(100, 1), card = Order(101, 1), predvCash = Order(102, 11),
                predvCard = Order(103, 11);
    card.isClearing = predvCard.isClearing = true;
    predvCash.isPredv = predvCard.isPredv = true;
    for (const auto& z : {cash, card, predvCash, predvCard}) s.Distribution().Orders().Append(z);
    EXPECT_EQ(Keys(Free()), "100;101;");
    EXPECT_EQ(Keys(Free(true)), "101;");
    EXPECT_EQ(Keys(Predv()), "102;103;");
    EXPECT_EQ(Keys(Predv(true)), "103;");
}

TEST_F(FreeListsTest, PreOrderListSelection) {
    const SelectionCase cases[] = {
        {"pre-order on its timer", [](auto&, auto&, auto&) {}, true},
        {"reserved by another driver", [](auto&, auto&, ZakazRecord& z) { z.Driver = 9; }, false},
        {"already in distribution",
         [](auto&, auto&, ZakazRecord& z) { z.ZAKAZPLACE = proc::ZakazPlace::Distribution; }, false},
        {"state 11 without the pre-order flag", [](auto&, auto&, ZakazRecord& z) { z.isPredv = false; },
         false},
        {"published on the exchange", [](auto&, auto&, ZakazRecord& z) { z.ZembaKey = 5; }, false},
        {"other zone: no fan-out for pre-orders",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             s.Properties()->JFreeZakaz = mobgate::FreeOrders::InZone;
             z.ZoneFrom = 4;
         },
         true},
        {"taximeter order: no GPS test for pre-orders",
         [](auto&, auto&, ZakazRecord& z) { z.isTaximeter = true; }, true},
        {"analogue type", [](auto&, auto&, ZakazRecord& z) { z.ZAKAZ_TYPE = 2; }, true},
        {"analogue type hidden by its order type",
         [](k_mobgate& s, auto&, ZakazRecord& z) {
             z.ZAKAZ_TYPE = 2;
             EditOrderTypes(s.Rules(), [](auto& types) { types[1].JShowFreeZakazTC = false; });
         },
         false},
        {"car lacks a requirement",
         [](k_mobgate& s, auto&, auto&) {
             s.Properties()->isLoadDriversFromTask = true;
             // Here the car has no requirement rows at all, which counts as lacking what order 100
             // asks for.
             s.Rules().SetCarRequirements({});
             s.Rules().SetOrderRequirements({{4, 100, 3}});
         },
         false},
    };
    for (const auto& c : cases) {
        k_mobgate server;
        std::lock_guard<mobgate::MainWorkerLock> state(server.StateLock());
        DriverRecord driver;
        Configure(server, driver);
        ZakazRecord z = Order(100, 11);
        // Set before the setup runs, because one case clears the flag again to show that state 11
        // alone is not enough.
        z.isPredv = true;
        c.setup(server, driver, z);
        server.Distribution().Orders().Append(z);
        FreeOrderLists lists(server.ProtocolParts());
        EXPECT_EQ(Keys(lists.FreePredvZakazLine(driver, false, count)), c.listed ? "100;" : "") << c.name;
    }
}

TEST_F(FreeListsTest, PreOrderLineShowsPickupTimesAndItsOwnAttributes) {
    d.CarType = 9;  // a type the office no longer has: colours fall back to their defaults
    ZakazRecord timed = Order(100, 11), open = Order(101, 11);
    // The orders get the same unknown type as the driver. Equal types are enough for selection, so
    // the lines can show the default colours 16777215 and 0.
    timed.ZAKAZ_TYPE = open.ZAKAZ_TYPE = 9;
    timed.isPredv = open.isPredv = true;
    timed.PREDV_DATETIME = {OrderDate::State::Valid, Civil(2026, 1, 10, 10, 0)};
    timed.TaxiName = "Вега";
    // A Null date still adds two spaces after the address here, whereas the free list adds nothing
    // for it.
    open.PREDV_DATETIME = {OrderDate::State::Null, 0};
    open.ZoneFrom = 2;
    s.Properties()->JFreeShowAddressFrom = false;  // the pre-order list shows the address anyway
    s.Distribution().Orders().Append(timed);
    s.Distribution().Orders().Append(open);
    EXPECT_EQ(Predv(),
              "ZPPP ZakazUniKey=\"100;101;\" StreetFrom=\"Ленина ул. 5 10.01.26 10:00;Ленина ул. 5  ;\" "
              "Geo=\"1;2;\" DateIn=\";;\" TaxiName=\"Вега;;\" "
              "CC=\"16777215;16777215;\" CFT=\"0;0;\" TNC=\";;\" RateName=\"Город;Город;\" DISC=\"0;0;\"");
    // Unlike the free list, which writes a 0 for each order, this list leaves the whole Geo
    // attribute empty when zones are hidden.
    s.Properties()->JFreeShowZone = false;
    const std::string line = Predv();
    EXPECT_NE(line.find(" Geo=\"\" "), std::string::npos) << line;
    EXPECT_EQ(count, 2);
}

TEST_F(FreeListsTest, FreeListDescribesPickupTimesOnlyOfValidDates) {
    struct Case {
        OrderDate pickup;
        // The whole StreetFrom value expected. A valid date of 0 still adds its two spaces, while
        // Null and Invalid add nothing after the address.
        const char* ending;
    } cases[] = {
        {{OrderDate::State::Valid, Civil(2026, 3, 8, 7, 5)}, "Ленина ул. 5 08.03.26 07:05;"},
        {{OrderDate::State::Valid, 0}, "Ленина ул. 5  ;"},
        {{OrderDate::State::Null, 0}, "Ленина ул. 5;"},
        {{OrderDate::State::Invalid, 0}, "Ленина ул. 5;"},
    };
    for (const auto& c : cases) {
        // The cases share the fixture's server, so without this the earlier orders would stay and
        // StreetFrom would hold several entries.
        s.Distribution().Orders().clear();
        ZakazRecord z = Order(100, 1);
        z.isPredv = true;
        z.PREDV_DATETIME = c.pickup;
        s.Distribution().Orders().Append(z);
        // The search text includes both quotes, so extra text before or after the expected value
        // fails the case.
        EXPECT_NE(Free().find(std::string("StreetFrom=\"") + c.ending + "\""), std::string::npos) << c.ending;
    }
}

}  // namespace
