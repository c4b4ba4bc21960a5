// Route prices and the price workers, on reference lists made in the test.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

#include "mobgate/web/web_prices.h"
#include "mobgate/web/web_server.h"
#include "platform/db/connection.h"

namespace mobgate {
namespace {

namespace db = dorvik::db;

db::Currency Money(double v) {
    return db::Currency::FromDouble(v);
}

// A parse failure is reported with the text but does not end the test: the caller goes on with
// whatever value the reader left, so later checks may fail as well.
Json::Value Parsed(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

// Reading stops at the first character after the run, so "12/3" gives 12 and not 123, and of
// "корп. 7, стр. 2" the 7 is taken. Without a digit the result is -1, which no run of digits can
// give.
TEST(WebHouseNumbers, FirstRunOfDigits) {
    EXPECT_EQ(HouseNumber("12A"), 12);
    EXPECT_EQ(HouseNumber("A12"), 12);
    EXPECT_EQ(HouseNumber("12/3"), 12);
    EXPECT_EQ(HouseNumber("корп. 7, стр. 2"), 7);
    EXPECT_EQ(HouseNumber(""), -1);
    EXPECT_EQ(HouseNumber("б/н"), -1);
}

// One pattern list, one house number and whether the list covers it.
struct PatternCase {
    const char* patterns;
    int house;
    bool matches;
};

// Both ends of a closed range belong to it: 15 matches "1-15" and 16 does not. An open end such as
// "30-" still has a ceiling, since 9999 matches and 10001 does not; the exact limit is not pinned
// here. Commas and semicolons both separate entries, and an empty list covers no house.
TEST(WebStreetPatterns, ListsRangesAndOpenEnds) {
    const PatternCase cases[] = {
        {"1-15, 20, 30-", 7, true},
        {"1-15, 20, 30-", 15, true},
        {"1-15, 20, 30-", 20, true},
        {"1-15, 20, 30-", 30, true},
        {"1-15, 20, 30-", 9999, true},
        {"1-15, 20, 30-", 16, false},
        {"1-15, 20, 30-", 29, false},
        {"1-15, 20, 30-", 10001, false},
        // A blank on either side of the dash makes two single numbers.
        {"5 - 9", 5, true},
        {"5 - 9", 9, true},
        {"5 - 9", 7, false},
        {"  12", 12, true},
        {"\t\r\n3-4", 4, true},
        {"", 1, false},
        // The star is "every house" only when it stands alone.
        {" *", 3, false},
        {"2;4;6", 4, true},
        {"2;4;6", 5, false},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(PatternsMatch(c.patterns, c.house), c.matches)
            << '"' << c.patterns << "\" house " << c.house;
}

TEST(WebUpperCase, CyrillicAndLatinAlike) {
    EXPECT_EQ(UpperUtf8("мира пр. 5a"), "МИРА ПР. 5A");
    // In Unicode ё stands outside the run from а to я, so a plain shift of that run would miss it.
    EXPECT_EQ(UpperUtf8("ёлка"), "ЁЛКА");
    // The literal is cut before the b because a hex escape takes as many hex digits as follow, and
    // b is one of them: "\xffb" would be read as a single character out of range.
    EXPECT_EQ(UpperUtf8(std::string("a\xff") + "b"), std::string("A\xff") + "B");  // a stray byte stays
}

// A city in two regions: Mira avenue across two zones of region 2, Lenina street with an
// odd-only row, three tariffs of two taxi services.
WebReference Town(int method) {
    WebReference ref;
    auto settings = std::make_shared<WebPriceSettings>();
    // The method picks the way of pricing. In these tests 1 prices by zones from the street
    // patterns, 2 by zones with the house list as well, and 3 by the length the map entry returns;
    // 0 stands for a method that prices nothing.
    settings->WEB_CALC_PRICE_TYPE = method;
    settings->IsSingleCity = false;
    settings->NationalCurrencyStr = "руб.";
    ref.settings = settings;

    auto streets = std::make_shared<WebStreetList>();
    // Adds one street row. The upper-case name comes from UpperUtf8, so a request can spell the
    // street in either case. Rows may share a name, and then their order matters, because a lookup
    // takes the first row that fits the house.
    auto street = [&](int key, const char* name, int region, int zone, int parity, const char* patterns,
                      double add) {
        WebStreetRecord s;
        s.UniKey = key;
        s.NAME_STREET = name;
        s.NAME_STREET_UPPER_CASE = UpperUtf8(name);
        s.GeoRegion = region;
        s.ZONE = zone;
        s.Parity = parity;
        s.Patterns = patterns;
        s.AddSum = Money(add);
        streets->rows.push_back(s);
    };
    // Mira avenue is split by house number: 1 to 99 in zone 3 with a surcharge of 20, 101 and up
    // in zone 4 with 5. House 100 belongs to neither row.
    street(1, "Мира пр.", 2, 3, 0, "1-99", 20);
    street(2, "Мира пр.", 2, 4, 0, "101-", 5);
    street(3, "Ленина ул.", 1, 1, 2, "1-9", 0);  // odd houses only
    street(4, "Ленина ул.", 1, 2, 0, "*", 10);
    street(5, "Садовая ул.", 1, 0, 0, "*", 0);  // no zone yet
    street(6, "Рыночная ул.", 2, 4, 0, "2-8", 0);
    // Index() comes after the last row is pushed; the houses and the zone ranges below keep the
    // same order, and a test that changes a row calls it again.
    streets->Index();
    ref.streets = streets;

    auto houses = std::make_shared<WebHouseList>();
    // House 40 of street 6 in region 2, without a position. The patterns of that street end at 8,
    // so this row alone can place the address.
    houses->rows.push_back(WebHouseRecord{1, 6, 2, "40", 0, 0});
    houses->Index();
    ref.houses = houses;

    auto ranges = std::make_shared<WebZoneRanges>();
    // Each row is a zone to leave from, a zone to go to and the coefficient. There is deliberately
    // no row from 4 to 3, and tests below rely on that gap.
    ranges->rows = {
        {3, 4, Money(1.5)}, {1, 3, Money(2)}, {2, 3, Money(2.5)}, {4, 4, Money(1)}, {3, 3, Money(1)}};
    ranges->Index();
    ref.zoneRanges = ranges;

    auto rates = std::make_shared<std::vector<WebRateRecord>>();
    auto rate = [&](int key, bool enabled, double base) {
        WebRateRecord r;
        r.UniKey = key;
        r.isEnabled = enabled;
        r.isWEB = true;
        r.base_price = base;
        rates->push_back(r);
    };
    // The disabled tariff has a base far from the other two, so a wrong choice shows in the price:
    // on a trip from zone 3 to 4 it gives 1000 x 1.5 + 25 = 1525, where tariff 12 gives 325.
    rate(10, false, 1000);
    rate(11, true, 100);
    rate(12, true, 200);
    ref.rates = rates;
    // Pairs of tariff and taxi service. The order counts when no service is named: tariff 10 is
    // disabled, so 12 comes next and 11 last. Going by the rates list instead would pick 11 and
    // price 175, not 325.
    ref.rateLinks = std::make_shared<std::vector<WebRateLinkRecord>>(
        std::vector<WebRateLinkRecord>{{10, 1}, {12, 1}, {11, 2}});
    return ref;
}

// Builds the request by joining texts without escaping them, so the arguments must hold no quotes
// or backslashes. The extra members go straight after the CMD value and therefore have to begin
// with a comma.
std::string Request(const std::string& from, const std::string& houseFrom, const std::string& to,
                    const std::string& houseTo, const std::string& extra = "") {
    return "{\"CMD\":\"GETPRICE\"" + extra + ",\"Address\":[{\"Address\":\"" + from + "\",\"House\":\"" +
           houseFrom + "\"},{\"Address\":\"" + to + "\",\"House\":\"" + houseTo + "\"}]}";
}

// A result of 1 means the request could not be priced, and its price is 0. A price of 0 can also
// come with result 0, when the places are found but the service has no enabled tariff.
struct ZoneCase {
    const char* name;
    std::string request;
    double price;
    int result;
};

TEST(WebZonePrices, EdgeCasesOfPlacesCoefficientsAndTariffs) {
    const WebReference ref = Town(1);
    // A price is the tariff's base times the zone coefficient plus the surcharges of both streets.
    // For ParitySkipsARow, Lenina 4 falls to the row of zone 2, and 2 to 3 has 2.5: 200 x 2.5 + 10
    // + 20 = 530. Without a house number the zone 1 row is taken: 200 x 2 + 0 + 20 = 420.
    const ZoneCase cases[] = {
        // House 40 lies in zone 3, house 120 in zone 4: 200 x 1.5 + 5 + 20.
        {"PatternsPickTheZone", Request("Мира пр.", "40", "МИРА ПР.", "120", ",\"LPSRC\":\"1\""), 325, 0},
        // The first row of the name with an odd-only parity is skipped for house 4.
        {"ParitySkipsARow", Request("Ленина ул.", "4", "Мира пр.", "7", ",\"LPSRC\":\"1\""),
         200 * 2.5 + 20 + 10, 0},
        {"HouseWithoutDigitsTakesTheFirstRow", Request("Ленина ул.", "", "Мира пр.", "7", ",\"LPSRC\":\"1\""),
         200 * 2 + 20, 0},
        // Only from zone 3 to 4 is there a coefficient.
        {"CoefficientIsDirected", Request("Мира пр.", "120", "Мира пр.", "40", ",\"LPSRC\":\"1\""), 0, 1},
        {"NamedDisabledTariffIsUsed", Request("Мира пр.", "40", "Мира пр.", "120", ",\"RATE\":\"10\""), 1525,
         0},
        // No taxi service: the first enabled tariff of any link (tariff 10 is disabled).
        {"NoServiceTakesTheFirstEnabledOfAll",
         Request("Мира пр.", "40", "Мира пр.", "120", ",\"LPSRC\":\"0\""), 325, 0},
        {"ServiceWithoutEnabledTariffPricesNothing",
         Request("Мира пр.", "40", "Мира пр.", "120", ",\"LPSRC\":\"7\""), 0, 0},
        {"RegionRejectsTheStreet",
         Request("Мира пр.", "40", "Мира пр.", "120", ",\"LPSRC\":\"1\",\"GeoRegionFrom\":\"1\""), 0, 1},
        {"StreetInNoZone", Request("Садовая ул.", "1", "Мира пр.", "7"), 0, 1},
        {"UnknownStreet", Request("Луговая ул.", "1", "Мира пр.", "7"), 0, 1},
        {"HouseNotCovered", Request("Рыночная ул.", "40", "Мира пр.", "7"), 0, 1},
        {"OnePoint", "{\"CMD\":\"GETPRICE\",\"Address\":[{\"Address\":\"Мира пр.\",\"House\":\"7\"}]}", 0, 1},
        {"AddressNotAnArray", "{\"CMD\":\"GETPRICE\",\"Address\":{\"Address\":\"Мира пр.\"}}", 0, 1},
        {"NumbersWhereTextsAreRead",
         "{\"CMD\":\"GETPRICE\",\"LPSRC\":1,\"Address\":[{\"Address\":\"Мира пр.\",\"House\":40},"
         "{\"Address\":\"Мира пр.\",\"House\":120}]}",
         325, 0},
        {"ArraysWhereTextsAreRead", "{\"CMD\":\"GETPRICE\",\"Address\":[{\"Address\":[1],\"House\":{}},{}]}",
         0, 1},
        {"NotJson", "{\"CMD\":\"GETPRICE\",", 0, 1},
    };
    TKelvorWeb web;
    for (const ZoneCase& c : cases) {
        // Compute is called directly on this thread with the reference passed in, so no workers
        // are started and the server's own lists play no part.
        const PriceAnswer a = web.Prices().Compute(ref, c.request);
        EXPECT_EQ(a.price, Money(c.price)) << c.name;
        EXPECT_EQ(a.result, c.result) << c.name;
    }
}

TEST(WebZonePrices, HouseListPlacesAnAddressUnderTheSecondMethod) {
    // Rynochnaya 40 is outside the row's patterns but in the house list.
    const std::string request = Request("Рыночная ул.", "40", "Мира пр.", "7", ",\"LPSRC\":\"1\"");
    TKelvorWeb web;
    // Under the first method the house list is not consulted, so the address has no zone.
    EXPECT_EQ(web.Prices().Compute(Town(1), request).result, 1);
    const PriceAnswer second = web.Prices().Compute(Town(2), request);
    EXPECT_EQ(second.result, 1);  // no coefficient from zone 4 to 3
    // The check above would give 1 for an unplaced address too. This trip tells the two apart: it
    // stays in zone 4, whose coefficient to itself is 1, so a price proves that the house list
    // supplied the zone.
    const PriceAnswer within =
        web.Prices().Compute(Town(2), Request("Рыночная ул.", "40", "Мира пр.", "120", ",\"LPSRC\":\"1\""));
    EXPECT_EQ(within.result, 0);
    // 200 x 1, no surcharge for Rynochnaya and 5 for the Mira avenue row from 101 up.
    EXPECT_EQ(within.price, Money(200 + 5));
    // Any other method prices nothing.
    EXPECT_EQ(web.Prices().Compute(Town(0), request).result, 1);
}

// The inputs of one route price: length of the trip, then the tariff's included kilometres, price
// per kilometre, landing, minimum and default price.
struct RouteCase {
    double length, included, perKm, landing, minimum, fallback;
    bool addMinimum;
    double price;
};

TEST(WebRoutePrices, KilometresLandingMinimumAndDefault) {
    const RouteCase cases[] = {
        {12.5, 2, 10, 50, 100, 0, false, 155},
        {1, 2, 10, 50, 100, 0, false, 100},  // 50, raised to the minimum
        {12.5, 2, 10, 50, 100, 0, true, 255},
        {3, 5, 10, 0, 0, 80, false, 80},  // nothing to charge: the default price
        {0.5, 0, 12.34, 0, 0, 0, false, 6.17},
    };
    // Kilometres beyond the included ones are charged and the landing added: (12.5 - 2) x 10 + 50
    // = 155. The minimum is normally a floor, but with addMinimum it is added on top, 155 + 100 =
    // 255. A trip shorter than the included distance is charged for no kilometres, not for a
    // negative number.
    for (const RouteCase& c : cases) {
        WebRateRecord r;
        r.KmIncluded = c.included;
        r.OneKmHourPrice = c.perKm;
        r.PriceLanding = c.landing;
        r.MinHourPrice = c.minimum;
        r.DefaultPrice = c.fallback;
        r.isAddMinPrice = c.addMinimum;
        EXPECT_EQ(RoutePrice(r, c.length), Money(c.price)) << c.length << " km";
    }
}

// The map library's entry as a function of the test: answers a fixed length, and can be
// held to see how many workers call it at once.
std::mutex g_mapLock;
// Goes with g_mapLock, which guards the held flag and the last request text.
std::condition_variable g_mapWake;
bool g_mapHeld = false;
std::string g_mapRequest;
// Calls inside the stub right now. It is atomic because the pool test polls it without taking the
// lock.
std::atomic<int> g_mapInside{0};

// Returns the length of the reply, or 0 if the buffer is too small. The length is written with a
// decimal comma, so the caller's reading of "12,5" as 12.5 is tested too.
int StubMap(const char* request, int, char* answer, int size) {
    {
        std::unique_lock<std::mutex> g(g_mapLock);
        g_mapRequest = request;
        ++g_mapInside;
        // Waiting gives up the lock, which lets a second worker enter and be counted while the
        // first is held. Sleeping with the lock kept would leave the count at 1.
        g_mapWake.wait(g, [] { return !g_mapHeld; });
        --g_mapInside;
    }
    const std::string reply = R"({"CMD":"GETPRICE","RES":"0","LENGTH":"12,5"})";
    // A reply exactly as long as the buffer is refused, because the closing zero needs one more
    // byte.
    if (static_cast<int>(reply.size()) >= size)
        return 0;
    std::memcpy(answer, reply.c_str(), reply.size() + 1);
    return static_cast<int>(reply.size());
}

TEST(WebRoutePrices, MapLengthPricedAndMissingCitiesFilled) {
    WebReference ref = Town(3);
    auto settings = std::make_shared<WebPriceSettings>(*ref.settings);
    settings->IsSingleCity = true;
    settings->SINGLE_CITY_NAME = "Town";
    ref.settings = settings;
    // A copy of the list is changed and put in place. Index 2 is tariff 12, the one the request
    // names; with the stub's 12.5 km it gives (12.5 - 2) x 10 + 50 = 155, above the minimum of
    // 100.
    auto rates = std::make_shared<std::vector<WebRateRecord>>(*ref.rates);
    (*rates)[2].KmIncluded = 2;
    (*rates)[2].OneKmHourPrice = 10;
    (*rates)[2].PriceLanding = 50;
    (*rates)[2].MinHourPrice = 100;
    ref.rates = rates;

    TKelvorWeb web;
    const std::string request = Request("Мира пр.", "7", "Ленина ул.", "1", ",\"RATE\":\"12\"");
    EXPECT_EQ(web.Prices().Compute(ref, request).result, 1);  // no library yet
    web.Prices().SetMapEntry(StubMap);
    const PriceAnswer a = web.Prices().Compute(ref, request);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.price, Money(155));
    EXPECT_EQ(PriceAnswerText(a, *ref.settings),
              "{\"CMD\":\"GETPRICE\",\"PRICE\":\"155.00руб.\",\"RES\":\"0\"}");
    // Request() writes no CITY member, so the names found here were put in from SINGLE_CITY_NAME
    // before the map entry was called.
    const Json::Value asked = Parsed(g_mapRequest);
    EXPECT_EQ(asked["Address"][0]["CITY"].asString(), "Town");
    EXPECT_EQ(asked["Address"][1]["CITY"].asString(), "Town");
    web.Prices().SetMapEntry(nullptr);
}

TEST(WebRates, EnabledWebTariffsOfTheServiceEscaped) {
    WebReference ref = Town(1);
    auto rates = std::make_shared<std::vector<WebRateRecord>>(*ref.rates);
    (*rates)[2].RateNameWEB = "Комфорт \"плюс\"";
    (*rates)[2].RateWEBComments = "Днём\r\nи ночью";
    ref.rates = rates;
    const Json::Value r = Parsed(GetRatesJSON(ref, 1));
    ASSERT_EQ(r["RATES"].size(), 1u);  // tariff 10 is disabled
    EXPECT_EQ(r["RATES"][0]["KEY"].asString(), "12");
    // The quotes survive the round trip, so they were escaped in the answer; unescaped they would
    // have broken the parse.
    EXPECT_EQ(r["RATES"][0]["RNW"].asString(), "Комфорт \"плюс\"");
    // The line break is dropped and nothing put in its place, so the two words run together.
    EXPECT_EQ(r["RATES"][0]["RWC"].asString(), "Днёми ночью");
    // Service 0 lists no tariffs here, although a price request with LPSRC 0 looks through the
    // tariffs of every service.
    EXPECT_EQ(GetRatesJSON(ref, 0), "{\"CMD\":\"GETRATES\",\"RATES\":[]}");
}

TEST(WebQuotes, OnlyThePriceQuotedToThatClientForThatRouteWithinTheHour) {
    const db::DateTime base = db::Now();
    std::atomic<long long> offset{0};
    // From here the clock moves only when the test changes the offset. The start is read before
    // the clock is replaced.
    db::SetClock([&] { return db::DateTime{base.secs + offset.load()}; });
    TKelvorWeb web;
    WebPrices& prices = web.Prices();
    const PriceQuestion asked =
        QuestionOf(Parsed(Request("Мира пр.", "7", "Ленина ул.", "1", ",\"RATE\":\"12\"")));
    prices.RememberQuote(5, asked, Money(155));
    EXPECT_TRUE(prices.WasQuoted(5, asked, Money(155)));
    // The price has to be the quoted one; a lower one is refused as well.
    EXPECT_FALSE(prices.WasQuoted(5, asked, Money(150)));
    EXPECT_FALSE(prices.WasQuoted(6, asked, Money(155)));
    EXPECT_FALSE(prices.WasQuoted(
        5, QuestionOf(Parsed(Request("Мира пр.", "9", "Ленина ул.", "1", ",\"RATE\":\"12\""))), Money(155)));
    EXPECT_FALSE(prices.WasQuoted(
        5, QuestionOf(Parsed(Request("Мира пр.", "7", "Ленина ул.", "1", ",\"RATE\":\"11\""))), Money(155)));
    // The street's case does not make another route.
    EXPECT_TRUE(prices.WasQuoted(
        5, QuestionOf(Parsed(Request("МИРА ПР.", "7", "ленина ул.", "1", ",\"RATE\":\"12\""))), Money(155)));
    // The hour includes its last second: 3600 still counts and 3601 does not.
    offset = 3600;
    EXPECT_TRUE(prices.WasQuoted(5, asked, Money(155)));
    offset = 3601;
    EXPECT_FALSE(prices.WasQuoted(5, asked, Money(155)));
    // The clock function refers to local variables of this test, so it must be taken out before
    // they go.
    db::SetClock(nullptr);
}

TEST(WebPriceWorkers, ABoundedPoolAndQueueAnswerEveryRequestOnce) {
    TKelvorWeb web;
    WebPrices& prices = web.Prices();
    // Route prices through the held stub, so the workers stay busy.
    auto ref = std::make_shared<WebReference>(Town(3));
    {
        std::lock_guard<std::mutex> g(g_mapLock);
        g_mapHeld = true;
    }
    prices.SetMapEntry(StubMap);
    // Two workers and room for three waiting requests.
    prices.Start(2, 3);
    const std::string request = Request("Мира пр.", "7", "Ленина ул.", "1", ",\"RATE\":\"12\"");
    // The snapshot the workers read is the web server's: give it the test's town.
    web.UseReference(*ref);
    int accepted = 0;
    for (int i = 0; i < 2; ++i) accepted += prices.Submit(100 + i, 0, request);
    // Both workers must be inside the stub before more requests are sent. Otherwise the first two
    // could still be in the queue and take up places, and fewer than five would be accepted. The
    // wait gives up after about a second.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 500 && g_mapInside.load() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return g_mapInside.load() == 2;
    }());
    for (int i = 2; i < 10; ++i) accepted += prices.Submit(100 + i, 0, request);
    EXPECT_EQ(accepted, 5);  // two at work, three waiting, the rest refused at once
    EXPECT_EQ(prices.Queued(), 3u);
    {
        // The flag is cleared under the lock, so a worker that has just found it set cannot fall
        // asleep after the wake-up and miss it.
        std::lock_guard<std::mutex> g(g_mapLock);
        g_mapHeld = false;
    }
    // Both held workers have to wake. The three queued requests find the flag cleared and pass
    // through without waiting.
    g_mapWake.notify_all();
    ASSERT_TRUE([&] {
        for (int i = 0; i < 1000 && web.PostedCount() < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return web.PostedCount() == 5;
    }());
    EXPECT_EQ(prices.BusyPeak(), 2);
    prices.Stop();
    prices.SetMapEntry(nullptr);
}

// Reloads swap new lists in while the workers price from the old ones.
TEST(WebPriceWorkers, ReloadsSwapListsUnderWorkingWorkers) {
    TKelvorWeb web;
    web.UseReference(Town(1));
    WebPrices& prices = web.Prices();
    // The queue is larger than the 200 requests sent, so none is refused however slow the workers
    // are.
    prices.Start(4, 1000);
    const std::string request = Request("Мира пр.", "40", "Мира пр.", "120", ",\"LPSRC\":\"1\"");
    int accepted = 0;
    for (int round = 0; round < 200; ++round) {
        accepted += prices.Submit(1, 0, request);
        WebReference next = Town(1);
        // The list is copied, changed and indexed before it is handed over. Changing the one in
        // use would alter rows that a worker may be reading.
        auto streets = std::make_shared<WebStreetList>(*next.streets);
        // Row 0 covers Mira avenue 1 to 99, where the trip starts, so the price shows which
        // round's list was used. The last round is 199, which gives 200 x 1.5 + 5 + 199 = 504.
        streets->rows[0].AddSum = Money(round);
        streets->Index();
        next.streets = streets;
        web.UseReference(std::move(next));
    }
    ASSERT_EQ(accepted, 200);
    // A deadline keeps a lost answer from hanging the test; the count is then checked below.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (web.PostedCount() < 200 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(web.PostedCount(), 200u);
    prices.Stop();
    // The last list in place prices with the last surcharge.
    EXPECT_EQ(prices.Compute(*web.Reference(), request).price, Money(300 + 5 + 199));
}

TEST(WebLogLines, PasswordsAndPinsAreMasked) {
    // Two requests stand on one line, and the PIN has blanks around its colon, so the line as a
    // whole is not one JSON document and the key is not always directly followed by the colon.
    const std::string masked = MaskWebLine(
        R"({"CMD":"AUTH","ACC":"8903","PWD":"481516"} {"CMD":"CHECKPIN","PIN" : "7788","X":"1"})");
    EXPECT_EQ(masked.find("481516"), std::string::npos);
    EXPECT_EQ(masked.find("7788"), std::string::npos);
    // The account stays readable, so the log still tells who logged in.
    EXPECT_NE(masked.find("\"ACC\":\"8903\""), std::string::npos);
    // Spelt with an escape the key is still PWD.
    EXPECT_EQ(MaskWebLine(R"({"CMD":"AUTH","P\u0057D":"135790"})").find("135790"), std::string::npos);
}

// Zero calls is a case of its own, with nothing to divide by, and gives the full 5. Four refusals
// in ten calls bring the rating down to 3.
TEST(WebAccounts, RatingOfAClientWithoutCallsIsFive) {
    EXPECT_EQ(WebClientRating(WebClientRecord{}), 5);
    WebClientRecord c;
    c.StatCallAll = 10;
    c.StatRefusal = 4;
    EXPECT_EQ(WebClientRating(c), 3);
}

}  // namespace
}  // namespace mobgate
