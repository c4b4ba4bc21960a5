// Taximeter records and price rows, zone polygons, announcements, the driver's last
// orders and the housekeeping passes, through the driver port and the database on both
// backends.
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/P_Orders_List.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/server/server.h"
#include "mobgate/tests/server_fixture.h"
#include "platform/db/call.h"
#include "servicekit/logfile.h"

using namespace dorvik;
using db::Value;
using mobgate::k_mobgate;

namespace {

class TaximeterAdsTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override { DORVIK_REQUIRE_BACKEND(GetParam()); }

    template <class Prepare>
    void Start(Prepare prepare) {
        StartServer([&] {
            FreeDriversWithoutOrders();
            prepare();
        });
    }
    void Start() {
        Start([] {});
    }
    // Two dropped offers that driver 1 acknowledged send him to the end of his queue.
    void StartWithTheDropRule() {
        Start([this] {
            Sql("UPDATE ZAKAZ_TYPE SET JToEndQueueNewOrderDisconnect = 2 WHERE UniKey = 1");
            Sql("UPDATE PROPERTIES SET JClientMainWindow = 0, JDistribution = 0");
        });
    }
    long long EndOfQueueMoves() {
        Written();
        return Scalar("SELECT COUNT(*) FROM DriverJournal WHERE Driver = 1 AND JournalType = 13");
    }
    void OfferToDriverOne(bool acknowledged) {
        Step([acknowledged](k_mobgate& s) {
            auto* d = s.Distribution().DriverByKey(1);
            d->OfferedZakaz = 999;
            d->isOfferAcknowledged = acknowledged;
        });
    }
    // Finished orders 5 and 6 of driver 1, whose taximeter records he may still send.
    void HeldOrders() {
        for (int order : {5, 6})
            Sql("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Driver, StreetFrom, DateIn) VALUES (" +
                std::to_string(order) + ", 100, 1, 1, 'Ленина ул.', '2026-01-10 07:00:00')");
    }
    // The answer lines to one command (those of its own word), up to the keep-alive reply
    // sent behind it; the server's own lines meanwhile (INFO, QUEU...) are passed over.
    static std::vector<std::string> Ask(Client& c, const std::string& command) {
        c.Line(command);
        return Only(Sync(c), command.substr(0, 4));
    }
    static std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& word) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(word + " ", 0) == 0)
                out.push_back(l);
        return out;
    }
    // The announcements pushed since the last look, in key order.
    static std::vector<std::string> Pushed(Client& c) {
        auto lines = Only(Sync(c), "ADSS");
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Two whole settings passes of the server's own timer have run since now.
    static void SettingsPassesRun() {
        const int from = mobgate::Server().SettingsPasses();
        ASSERT_TRUE(
            mobgate::testing::WaitUntil([from] { return mobgate::Server().SettingsPasses() >= from + 2; }));
    }
    static void DriversPassesRun() {
        const int from = mobgate::Server().DriversPasses();
        ASSERT_TRUE(
            mobgate::testing::WaitUntil([from] { return mobgate::Server().DriversPasses() >= from + 2; }));
    }
};

// ---- the sort key of a driver without a position ----

TEST(DriverSortValue, FollowsTheDistributionKind) {
    mobgate::DriverRecord d;
    d.Queue = 4;
    d.ZakazCount = 7;
    d.ActiveBalance = 150.75f;
    d.RatingFinal = 85;
    const std::pair<int, int> cases[] = {{0, 4}, {1, 7}, {2, -150}, {3, -85}, {4, -85}, {5, 0}, {-1, 0}};
    for (const auto& [kind, value] : cases) EXPECT_EQ(mobgate::GetDriverSortValue(d, kind), value) << kind;
    d.ActiveBalance = -20.9f;  // toward zero
    EXPECT_EQ(mobgate::GetDriverSortValue(d, 2), 20);
}

// ---- GPXS ----

void AddGpx(mobgate::ReceivedGpxList& list, int mobileKey, int orderKey, std::int64_t at) {
    mobgate::GpxRecord r;
    r.MobileKey = mobileKey;
    r.OrderKey = orderKey;
    r.ReceivedAt = at;
    list.Add(r);
}

TEST(ReceivedGpxList, FindsByBothKeysAndPurgesOnlyWhatIsOlderThanAnHour) {
    mobgate::ReceivedGpxList list;
    auto add = [&](int mk, int ok, std::int64_t at) { AddGpx(list, mk, ok, at); };
    add(1, 10, 1000);
    add(2, 10, 1001);
    add(1, 11, 1002);
    EXPECT_TRUE(list.Contains(1, 10));
    EXPECT_TRUE(list.Contains(1, 11));
    EXPECT_FALSE(list.Contains(10, 1));  // the keys are not interchangeable
    EXPECT_FALSE(list.Contains(2, 11));
    // 3600 seconds old stays, 3601 goes.
    EXPECT_EQ(list.Purge(4601), 1u);
    EXPECT_FALSE(list.Contains(1, 10));
    EXPECT_TRUE(list.Contains(2, 10));
    EXPECT_EQ(list.Purge(4601), 0u);
    EXPECT_EQ(list.Purge(4603), 2u);
    EXPECT_EQ(list.size(), 0u);
}

// Through growth and a purge that lays the table anew, every key stays found exactly when
// it is held, also keys that share one half and keys that are negative.
TEST(ReceivedGpxList, KeepsEveryKeyThroughGrowthAndPurges) {
    mobgate::ReceivedGpxList list;
    auto add = [&](int mk, int ok, std::int64_t at) { AddGpx(list, mk, ok, at); };
    // Odd mobile keys came at 1000, even ones at 3000; each with two orders.
    for (int mk = 1; mk <= 5000; ++mk) {
        add(mk, 7, mk % 2 ? 1000 : 3000);
        add(mk, -7, mk % 2 ? 1000 : 3000);
    }
    add(-1, 3, 1000);
    EXPECT_EQ(list.size(), 10001u);
    add(2, 7, 1000);  // a repeat changes neither the count nor the later time
    EXPECT_EQ(list.size(), 10001u);
    EXPECT_EQ(list.Purge(4601), 5001u);
    EXPECT_EQ(list.size(), 5000u);
    for (int mk = 1; mk <= 5000; ++mk) {
        ASSERT_EQ(list.Contains(mk, 7), mk % 2 == 0) << mk;
        ASSERT_EQ(list.Contains(mk, -7), mk % 2 == 0) << mk;
        ASSERT_FALSE(list.Contains(7, mk)) << mk;
    }
    EXPECT_FALSE(list.Contains(-1, 3));
    add(1, 7, 4601);  // stored again after the purge
    EXPECT_TRUE(list.Contains(1, 7));
    EXPECT_EQ(list.Purge(9999), 5001u);
    EXPECT_FALSE(list.Contains(2, 7));
    list.clear();
    EXPECT_FALSE(list.Contains(1, 7));
    EXPECT_EQ(list.Purge(0), 0u);
}

// An hour of a busy office: the table grows past the size that is laid on huge pages and
// shrinks back to small slots after the purge.
TEST(ReceivedGpxList, HoldsAnHourOfABusyOfficeAndShrinksAfterThePurge) {
    mobgate::ReceivedGpxList list;
    constexpr int kHeld = 150000;
    for (int mk = 1; mk <= kHeld; ++mk) AddGpx(list, mk, 7 + mk % 3, mk <= kHeld / 2 ? 1000 : 2000);
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kHeld));
    for (int mk = 1; mk <= kHeld; ++mk) ASSERT_TRUE(list.Contains(mk, 7 + mk % 3)) << mk;
    EXPECT_FALSE(list.Contains(kHeld + 1, 7));
    EXPECT_EQ(list.Purge(4601), static_cast<std::size_t>(kHeld / 2));
    for (int mk = 1; mk <= kHeld; mk += 997) ASSERT_EQ(list.Contains(mk, 7 + mk % 3), mk > kHeld / 2) << mk;
    EXPECT_EQ(list.Purge(5601), static_cast<std::size_t>(kHeld / 2));
    AddGpx(list, 1, 7, 5601);
    EXPECT_TRUE(list.Contains(1, 7));
    EXPECT_EQ(list.size(), 1u);
}

TEST_P(TaximeterAdsTest, GpxsStoresARecordOnceWithinTheHourAndAgainAfterThePurge) {
    FreezeClock();
    Start([this] { HeldOrders(); });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    const std::string gpxs =
        "GPXS OK=\"5\" MK=\"77\" DB=\"10.01.2026 07:05:00\" DE=\"10.01.2026 07:40:30\" PR=\"120,5\" CT=\"3\" "
        "CE=\"4,125\" SUM=\"497,06\" MS=\"61,5\" TP=\"120\"";
    EXPECT_EQ(Ask(*c, gpxs), std::vector<std::string>{"GPXS MK=\"77\""});
    EXPECT_EQ(Ask(*c, gpxs), std::vector<std::string>{"GPXS MK=\"77\""});
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE MobileKey = 77"), 1);
    auto rs = conn->query("SELECT * FROM GPXCalc WHERE MobileKey = 77");
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs.value("Zakaz").asInt(), 5);
    EXPECT_EQ(rs.value("Driver").asInt(), 1);
    EXPECT_EQ(rs.value("Price").asCurrency().ToString(), "120.5");
    EXPECT_EQ(rs.value("Summa").asCurrency().ToString(), "497.06");
    EXPECT_DOUBLE_EQ(rs.value("CountElement").asDouble(), 4.125);
    EXPECT_DOUBLE_EQ(rs.value("MaxSpeed").asDouble(), 61.5);
    EXPECT_EQ(rs.value("TrackPoints").asInt(), 120);
    EXPECT_EQ(rs.value("GPXCalcType").asInt(), 3);
    EXPECT_EQ(rs.value("DateBegin").asDateTime(), db::DateTime::FromCivil(2026, 1, 10, 7, 5, 0));
    EXPECT_EQ(rs.value("DateEnd").asDateTime(), db::DateTime::FromCivil(2026, 1, 10, 7, 40, 30));
    EXPECT_TRUE(rs.value("ZoneKey").isNull()) << "no ZK, no zone";

    // A second record of the same order is another record.
    EXPECT_EQ(Ask(*c, "GPXS OK=\"5\" MK=\"78\" ZK=\"2\""), std::vector<std::string>{"GPXS MK=\"78\""});
    Written();
    EXPECT_EQ(Scalar("SELECT ZoneKey FROM GPXCalc WHERE MobileKey = 78"), 2);

    // Within the hour the first is still known; after it the purge forgets it.
    Advance(3600);
    Step([](k_mobgate&) {
        mobgate::Protocol().Commands<mobgate::TaximeterCommands>().PurgeOldTimedEntries();
    });
    Ask(*c, gpxs);
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE MobileKey = 77"), 1);
    Advance(1);
    Step([](k_mobgate&) {
        mobgate::Protocol().Commands<mobgate::TaximeterCommands>().PurgeOldTimedEntries();
    });
    EXPECT_EQ(Ask(*c, gpxs), std::vector<std::string>{"GPXS MK=\"77\""});
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE MobileKey = 77"), 2);
}

TEST_P(TaximeterAdsTest, GpxsWithoutKeysOrWithBadValuesNeverReachesSqlAsText) {
    Start([this] {
        Sql("DELETE FROM GPXCalc");
        HeldOrders();
    });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    // No mobile key or no order key: neither stored nor answered.
    for (const char* line : {"GPXS OK=\"5\" MK=\"0\" PR=\"10\"", "GPXS OK=\"0\" MK=\"9\"", "GPXS OK=\"5\"",
                             "GPXS OK=\"x'; DELETE FROM GPXCalc;--\" MK=\"9\"", "GPXS OK=\"5\" MK=\"';--\""})
        EXPECT_TRUE(Ask(*c, line).empty()) << line;
    // Dates that are no dates are stored as none; the write does not fail and does not
    // hold up the next one.
    EXPECT_EQ(Ask(*c,
                  "GPXS OK=\"5;\" MK=\"90\" DB=\"x'); DROP TABLE GPXCalc;--\" DE=\"31.02.2026 10:00:00\" "
                  "PR=\"1'2\" TP=\"7;\""),
              std::vector<std::string>{"GPXS MK=\"90\""});
    EXPECT_EQ(Ask(*c, "GPXS OK=\"6\" MK=\"91\" DB=\"2026-01-10 08:00:00\""),
              std::vector<std::string>{"GPXS MK=\"91\""});
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc"), 2);
    auto bad = conn->query("SELECT * FROM GPXCalc WHERE MobileKey = 90");
    ASSERT_EQ(bad.recordCount(), 1u);
    EXPECT_EQ(bad.value("Zakaz").asInt(), 5);
    EXPECT_TRUE(bad.value("DateBegin").isNull());
    EXPECT_TRUE(bad.value("DateEnd").isNull());
    EXPECT_EQ(bad.value("Price").asCurrency().ToString(), "1");
    EXPECT_EQ(bad.value("TrackPoints").asInt(), 7);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE MobileKey = 91 AND DateBegin IS NOT NULL"), 1);
}

// The command reads its line in one pass; it must take the attributes every other command
// would: in any order, whole keys only, the first of a repeated key, a last value without
// its closing quote.
TEST_P(TaximeterAdsTest, GpxsReadsItsAttributesByTheRuleOfEveryOtherCommand) {
    Start([this] {
        Sql("DELETE FROM GPXCalc");
        HeldOrders();
    });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    const std::pair<const char*, const char*> cases[] = {
        {"GPXS TP=\"5\" XMK=\"1\" MK=\"92\" SUM=\"10,5\" OK=\"5\" PRX=\"9\" PR=\"3,25\" CT=\"2\"", "92"},
        {"GPXS OK=\"5\" MK=\"93\" MK=\"94\" PR=\"1\" PR=\"2\"", "93"},
        {"GPXS OK=\"5\" DB=\"x MK=\"95\"", "95"},
        {"GPXS OK=\"5\" PR=\"4\" MK=\"96", "96"},
    };
    for (const auto& [line, mk] : cases)
        EXPECT_EQ(Ask(*c, line), std::vector<std::string>{std::string("GPXS MK=\"") + mk + "\""}) << line;
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE Zakaz = 5"), 4);
    auto first = conn->query("SELECT * FROM GPXCalc WHERE MobileKey = 92");
    ASSERT_EQ(first.recordCount(), 1u);
    EXPECT_EQ(first.value("Price").asCurrency().ToString(), "3.25");
    EXPECT_EQ(first.value("Summa").asCurrency().ToString(), "10.5");
    EXPECT_EQ(first.value("TrackPoints").asInt(), 5);
    EXPECT_EQ(first.value("GPXCalcType").asInt(), 2);
    EXPECT_EQ(Scalar("SELECT Price FROM GPXCalc WHERE MobileKey = 93"), 1);
    EXPECT_EQ(Scalar("SELECT Price FROM GPXCalc WHERE MobileKey = 96"), 4);
}

// Driver 1 speaks of orders he does not hold: one another driver is carrying (cached),
// one another driver finished (no longer cached), one that does not exist. Each record is
// answered, so his application stops repeating it, and none is written; nor does GPXG
// tell him another driver's taximeter.
TEST_P(TaximeterAdsTest, RecordsOfAnOrderTheDriverDoesNotHoldAreAnsweredAndNotWritten) {
    Start([this] {
        Sql("DELETE FROM GPXCalc");
        HeldOrders();
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Driver, StreetFrom, DateIn) "
            "VALUES (8, 8, 1, 2, 'Ленина ул.', '2026-01-10 09:00:00')");
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Driver, StreetFrom, DateIn) "
            "VALUES (9, 100, 1, 2, 'Ленина ул.', '2026-01-10 08:00:00')");
        Sql("UPDATE DriversPlace SET isFree = 0, ActiveZakaz = 8 WHERE Driver = 2");
        Sql("INSERT INTO GPXCalc (Zakaz, Driver, MobileKey, DateBegin) VALUES (9, 2, 60, '2026-01-10 "
            "07:00:00')");
    });
    Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    for (const char* order : {"8", "9", "10", "5"}) {
        const std::string mk = std::string("7") + order;
        EXPECT_EQ(Ask(*ivanov, "GPXS OK=\"" + std::string(order) + "\" MK=\"" + mk + "\" PR=\"10\""),
                  std::vector<std::string>{"GPXS MK=\"" + mk + "\""})
            << order;
    }
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GPXCalc WHERE Driver = 1"), 1);
    EXPECT_EQ(Scalar("SELECT Zakaz FROM GPXCalc WHERE Driver = 1"), 5);
    // The taximeter of another driver's order, cached or not, is not his to read.
    EXPECT_TRUE(Ask(*ivanov, "GPXG OK=\"8\"").empty());
    EXPECT_TRUE(Ask(*ivanov, "GPXG OK=\"9\"").empty());
    auto petrov = LoggedIn("petrov", "2222");
    Sync(*petrov);
    EXPECT_EQ(Ask(*petrov, "GPXG OK=\"9\"").size(), 1u);
    const std::string log = LogText();
    EXPECT_NE(log.find("JAVA: GPXS ERROR DRIVER=1 OK=8"), std::string::npos);
    EXPECT_NE(log.find("JAVA: GPXG ERROR DRIVER=1 OK=8"), std::string::npos);
}

// ---- GPXG ----

TEST_P(TaximeterAdsTest, GpxgSendsTheOrdersRecordsOfThisDriverOneLineEach) {
    Start([this] {
        HeldOrders();
        Sql("INSERT INTO GPXCalc (Zakaz, Driver, MobileKey, ZoneKey, DateBegin, DateEnd, Price, Summa, "
            "CountElement, "
            "TrackPoints, MaxSpeed, GPXCalcType) VALUES (5, 1, 41, 2, '2026-01-10 07:05:00', '2026-01-10 "
            "07:40:09', "
            "25, 62.5, 2.5, 10, 60, 3)");
        // Nothing but the dates' start: no end, no price, no count, no sum, no type.
        Sql("INSERT INTO GPXCalc (Zakaz, Driver, MobileKey, DateBegin, Price, Summa, CountElement, "
            "TrackPoints, "
            "MaxSpeed) VALUES (5, 1, 42, '2026-01-10 07:41:00', 0, 0, 0, 0, 0)");
        Sql("INSERT INTO GPXCalc (Zakaz, Driver, MobileKey, DateBegin) VALUES (5, 2, 43, '2026-01-10 "
            "07:00:00')");
        Sql("INSERT INTO GPXCalc (Zakaz, Driver, MobileKey, DateBegin) VALUES (6, 1, 44, '2026-01-10 "
            "07:00:00')");
    });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    EXPECT_EQ(Ask(*c, "GPXG OK=\"5\""),
              (std::vector<std::string>{
                  "GPXG  OK=\"5\" MK=\"41\" ZK=\"2\" DB=\"10.01.2026 07:05:00\" "
                  "DE=\"10.01.2026 07:40:09\" PR=\"25.00\" CE=\"2.50\" CT=\"3\" TP=\"10\" SUM=\"62.50\"",
                  "GPXG  OK=\"5\" MK=\"42\" ZK=\"0\" DB=\"10.01.2026 07:41:00\" CT=\"0\" TP=\"0\""}));
    EXPECT_TRUE(Ask(*c, "GPXG OK=\"7\"").empty()) << "no records, no line";
    EXPECT_TRUE(Ask(*c, "GPXG").empty());
    EXPECT_TRUE(Ask(*c, "GPXG OK=\"5' OR '1'='1\"").size() == 2) << "the key is read as a number";
    const std::string log = LogText();
    EXPECT_NE(log.find("JAVA: GPXG DRIVER=1 OK=5"), std::string::npos);
    EXPECT_NE(log.find("JAVA: GPXG DRIVER=1 OK=0"), std::string::npos);
}

// ---- GPXR, INFZ and the price rows ----

TEST_P(TaximeterAdsTest, PriceRowsGiveEachTariffItsTextForGpxrAndInfz) {
    Start([this] {
        Sql("DELETE FROM GPXRate");
        // The rows of tariffs 1 and 2 interleaved; a NULL type stands as 3.
        Sql("INSERT INTO GPXRate (UniKey, Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey) VALUES (12, "
            "1, 1, 25, 0, 5, NULL)");
        Sql("INSERT INTO GPXRate (UniKey, Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey) VALUES (13, "
            "2, NULL, 7.5, 0, 0, 3)");
        Sql("INSERT INTO GPXRate (UniKey, Rate, GPXCalcType, Price, ValueFrom, ValueTo, ZoneKey) VALUES (14, "
            "1, 3, 20.255, 5, 1000.5, 2)");
        // Driver 1 carries a taximeter order of tariff 1.
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Driver, ZoneFrom, GeoRegion, StreetFrom, "
            "HouseFrom, Price, "
            "Rate, LPSrc, FullTrace, isTaximeter, DateIn) VALUES (50, 8, 1, 1, 1, 1, 'Ленина ул.', '1', 300, "
            "1, 1, "
            "'Ленина ул.', 1, '2026-01-10 09:00:00')");
        Sql("UPDATE DriversPlace SET isFree = 0, ActiveZakaz = 50 WHERE Driver = 1");
    });
    const std::string rate1 =
        "{'CMD':'GPXRATES','RATE':'1','RATES':[{'CT':'1','VF':'0.000000','VT':'5.000000','PR':'25.00','PK':'"
        "12','ZK':'0'},"
        "{'CT':'3','VF':'5.000000','VT':'1000.500000','PR':'20.25','PK':'14','ZK':'2'}]}";
    const std::string rate2 =
        "{'CMD':'GPXRATES','RATE':'2','RATES':[{'CT':'3','VF':'0.000000','VT':'0.000000','PR':'7.50','PK':'"
        "13','ZK':'3'}]}";
    Step([](k_mobgate& s) {
        s.Distribution().UpdateStatusFromDataBase();
        s.Distribution().GetNewZakazFromDataBase();
    });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    EXPECT_EQ(Ask(*c, "GPXR"), std::vector<std::string>{"GPXR JSON=\"" + rate1 + "\""});
    auto infz = Ask(*c, "INFZ");
    ASSERT_EQ(infz.size(), 1u);
    EXPECT_NE(infz[0].find(" GPXR=\"" + rate1 + "\""), std::string::npos) << infz[0];
    std::string text2, text3;
    Step([&](k_mobgate& s) {
        text2 = s.Rules().FindRate(2)->GPXR;
        text3 = s.Rules().FindRate(3)->GPXR;
    });
    EXPECT_EQ(text2, rate2);
    EXPECT_EQ(text3, "{'CMD':'GPXRATES','RATE':'3','RATES':[]}");

    // An unchanged result leaves the texts alone; a changed price rebuilds every tariff's.
    Step([](k_mobgate& s) { s.Rules().SetRatePrices([](int) { return std::string("untouched"); }); });
    SettingsPassesRun();
    Step([&](k_mobgate& s) { text2 = s.Rules().FindRate(2)->GPXR; });
    EXPECT_EQ(text2, "untouched");
    Sql("UPDATE GPXRate SET Price = 30 WHERE UniKey = 12");
    SettingsPassesRun();
    Step([&](k_mobgate& s) {
        text2 = s.Rules().FindRate(2)->GPXR;
        text3 = s.Rules().FindRate(3)->GPXR;
    });
    EXPECT_EQ(text2, rate2);
    EXPECT_EQ(text3, "{'CMD':'GPXRATES','RATE':'3','RATES':[]}");
    auto rebuilt = Ask(*c, "GPXR");
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_NE(rebuilt[0].find("'PR':'30.00','PK':'12'"), std::string::npos) << rebuilt[0];

    // A deleted row leaves its tariff's text on the same pass.
    Sql("DELETE FROM GPXRate WHERE UniKey = 14");
    SettingsPassesRun();
    EXPECT_EQ(Ask(*c, "GPXR"),
              std::vector<std::string>{
                  "GPXR JSON=\"{'CMD':'GPXRATES','RATE':'1','RATES':[{'CT':'1','VF':'0.000000',"
                  "'VT':'5.000000','PR':'30.00','PK':'12','ZK':'0'}]}\""});
    EXPECT_NE(LogText().find("PROGRAM: GPXRateList 14 deleted"), std::string::npos);

    // Without a current order nothing is sent.
    auto other = LoggedIn("petrov", "2222");
    EXPECT_TRUE(Ask(*other, "GPXR").empty());
}

// ---- ZONR ----

TEST_P(TaximeterAdsTest, ZonrSendsThePolygonsReadyFromTheSettingsPass) {
    Start();
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    std::string json;
    Step([&](k_mobgate& s) { json = s.Geo()->ZoneRectListJSON; });
    ASSERT_EQ(json.rfind("{'CMD':'ZONE_RECT_LIST','RECT':[{", 0), 0u) << json;
    EXPECT_EQ(Ask(*c, "ZONR"), std::vector<std::string>{"ZONR JSON=\"" + json + "\""});
    EXPECT_NE(LogText().find("JAVA: ZONR DRIVER=1 LEN=" + std::to_string(json.size())), std::string::npos);
    // Before a settings pass has read the polygons the text is empty.
    Step([](k_mobgate& s) {
        *s.Geo() = mobgate::GeoLists{};
        mobgate::DriverRecord* d = s.Distribution().DriverByKey(1);
        mobgate::Protocol().Commands<mobgate::AnnouncementCommands>().CmdZONR(d->Socket, d, "ZONR");
    });
    EXPECT_EQ(Only(Sync(*c), "ZONR"), std::vector<std::string>{"ZONR JSON=\"\""});
}

// ---- announcements ----

TEST_P(TaximeterAdsTest, AnnouncementsArePushedOnceToTheirDriversAndListedWhileInForce) {
    FreezeClock();
    const std::string now = base.ToString();
    Start([&] {
        Sql("DELETE FROM ADS");
        Sql("UPDATE DRIVERS SET CarType = 3 WHERE UniKey = 2");
        Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
            "VALUES "
            "(1, 1, 'Шины \"зима\"', 'Строка один\r\nи don''t забудьте', '2026-01-01 00:00:00', NULL, "
            "'2026-01-01 00:00:00', NULL)");
        Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
            "VALUES "
            "(2, 1, 'Минивэны', 'Новая стоянка', '2026-01-02 00:00:00', NULL, '2026-01-01 00:00:00', 3)");
        Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
            "VALUES "
            "(3, 1, 'Старое', 'Прошло', '2025-01-01 00:00:00', '2025-02-01 00:00:00', '2025-01-01 00:00:00', "
            "NULL)");
        Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
            "VALUES "
            "(4, 0, 'Операторам', 'Планёрка', '2026-01-01 00:00:00', NULL, '2026-01-01 00:00:00', NULL)");
    });
    const std::string item1 = "{'SN':'Шины ^зима^','AT':'Строка одини don^t забудьте','KEY':'1'}";
    const std::string item2 = "{'SN':'Минивэны','AT':'Новая стоянка','KEY':'2'}";
    auto car = LoggedIn("ivanov", "1111");  // car type 1
    auto van = LoggedIn("petrov", "2222");  // car type 3
    Sync(*car);
    Sync(*van);
    EXPECT_EQ(Ask(*car, "ADSG"),
              std::vector<std::string>{"ADSG JSON=\"{'CMD':'ADS','ADS':[" + item1 + "]}\""});
    EXPECT_EQ(Ask(*van, "ADSG"),
              std::vector<std::string>{"ADSG JSON=\"{'CMD':'ADS','ADS':[" + item2 + "," + item1 + "]}\""});
    EXPECT_NE(LogText().find("JAVA: ADSG DRIVER=2"), std::string::npos);

    // A new one for the minivans goes to them alone, one for everybody to both, once.
    Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
        "VALUES "
        "(5, 1, 'Вокзал', 'Только минивэны', '" +
        now + "', NULL, '" + now + "', 3)");
    Sql("INSERT INTO ADS (AdsKey, AdsType, ShortName, AdsText, DateBegin, DateEnd, DateCreate, CarType) "
        "VALUES "
        "(6, 1, 'Всем', 'Скоро конец', '" +
        now + "', '" + db::DateTime{base.secs + 60}.ToString() + "', '" + now + "', NULL)");
    SettingsPassesRun();
    SettingsPassesRun();
    EXPECT_EQ(Pushed(*car),
              std::vector<std::string>{
                  "ADSS JSON=\"{'CMD':'ADS','ADS':[{'SN':'Всем','AT':'Скоро конец','KEY':'6'}]}\""});
    EXPECT_EQ(Pushed(*van),
              (std::vector<std::string>{
                  "ADSS JSON=\"{'CMD':'ADS','ADS':[{'SN':'Вокзал','AT':'Только минивэны','KEY':'5'}]}\"",
                  "ADSS JSON=\"{'CMD':'ADS','ADS':[{'SN':'Всем','AT':'Скоро конец','KEY':'6'}]}\""}));

    // A changed text is taken silently and shows on the next ADSG.
    Sql("UPDATE ADS SET AdsText = 'Другой текст' WHERE AdsKey = 1");
    SettingsPassesRun();
    auto lines = Pushed(*car);
    EXPECT_TRUE(lines.empty()) << lines.front();
    auto listed = Ask(*car, "ADSG");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("'AT':'Другой текст','KEY':'1'"), std::string::npos) << listed[0];
    EXPECT_NE(listed[0].find("'KEY':'6'"), std::string::npos);

    // One that ends exactly now is still listed; a second later it is not, before any pass.
    Advance(60);
    EXPECT_NE(Ask(*car, "ADSG")[0].find("'KEY':'6'"), std::string::npos);
    Advance(1);
    EXPECT_EQ(Ask(*car, "ADSG")[0].find("'KEY':'6'"), std::string::npos);

    // Gone from the database, gone from the list.
    Sql("DELETE FROM ADS WHERE AdsKey = 1");
    SettingsPassesRun();
    EXPECT_EQ(Ask(*car, "ADSG"), std::vector<std::string>{"ADSG JSON=\"{'CMD':'ADS','ADS':[]}\""});
    EXPECT_NE(LogText().find("PROGRAM: AdsList 1 deleted"), std::string::npos);
}

// ---- PREV ----

TEST_P(TaximeterAdsTest, PrevListsTheDriversFinishedOrdersNewestFirst) {
    Start([this] {
        Sql("UPDATE LPSrc SET LPSrcName = 'Такси \"Вега\"' WHERE UniKey = 1");
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, Driver, Rate, LPSrc, FullTrace, Price, Debt, DateIn, "
            "DateBegin, "
            "isPredv, isClearing, OrderExitType) VALUES (61, 100, 1, 1, 1, 'Ленина ул. 1 - д''Артаньяна 2', "
            "250.5, 10, "
            "'2026-01-10 08:00:00', '2026-01-10 08:05:00', 1, 1, NULL)");
        // Refused by the client, without tariff, service, route, price or start.
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, Driver, Price, DateIn) VALUES (60, 4, 1, NULL, "
            "'2026-01-09 08:00:00')");
        // Not over yet, or another driver's.
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, Driver, Price, DateIn) VALUES (62, 13, 1, 100, "
            "'2026-01-11 08:00:00')");
        Sql("INSERT INTO base (UniKey, ZAKAZPLACE, Driver, Price, DateIn) VALUES (63, 100, 2, 100, "
            "'2026-01-11 08:00:00')");
    });
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    EXPECT_EQ(
        Ask(*c, "PREV COUNT=\"3\""),
        std::vector<std::string>{"PREV JSON=\"{'CMD':'PREV','PREV':["
                                 "{'KEY':'61','DB':'10.01.26 "
                                 "08:05','DEBT':'10.00','PR':'250.50','RN':'Городской','TN':'Такси ^Вега^',"
                                 "'TR':'Ленина ул. 1 - д^Артаньяна 2','PD':'-1','CL':'-1','ER':'0'},"
                                 "{'KEY':'60','DB':'','DEBT':'0.00','PR':'0','RN':'','TN':'','TR':'','PD':'0'"
                                 ",'CL':'0','ER':'0'}]}\""});
    EXPECT_EQ(Ask(*c, "PREV COUNT=\"1\"").at(0).find("'KEY':'60'"), std::string::npos);
    for (const char* none : {"PREV", "PREV COUNT=\"0\"", "PREV COUNT=\"-3\"", "PREV COUNT=\"x'; --\""})
        EXPECT_TRUE(Ask(*c, none).empty()) << none;
    EXPECT_GE(Occurrences(LogText(), "JAVA: PREV DRIVER=1"), 6u);

    auto other = LoggedIn("smirnov", "5555");  // no orders
    EXPECT_EQ(Ask(*other, "PREV COUNT=\"5\""),
              std::vector<std::string>{"PREV JSON=\"{'CMD':'PREV','PREV':[]}\""});
}

TEST_P(TaximeterAdsTest, PrevReadsAtMostAHundredOrders) {
    Start([this] {
        for (int i = 0; i < 105; ++i)
            Sql("INSERT INTO base (ZAKAZPLACE, Driver, Price, DateIn) VALUES (100, 1, 1, '2026-01-10 "
                "08:00:00')");
    });
    auto rs = conn->open(db::Call("P_Orders_List")
                             .set("@R", proc::P_Orders_List::OfDriver)
                             .set("@COUNT", 100000)
                             .set("@Driver", 1));
    EXPECT_EQ(rs.recordCount(), 100u);
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    auto line = Ask(*c, "PREV COUNT=\"100000\"");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(Occurrences(line[0], "{'KEY'"), 100u);
}

// ---- housekeeping ----

TEST_P(TaximeterAdsTest, ADriverWithoutPositionsLeavesHisParkingOncePerPeriod) {
    FreezeClock();
    Start([this] {
        Sql("UPDATE ZAKAZ_TYPE SET ClearZoneNoGPS = 5 WHERE UniKey = 1");
        Sql("UPDATE DriversPlace SET Zone = 1, GeoRegion = 1 WHERE Driver IN (1, 2)");
        Sql("UPDATE PROPERTIES SET GPSAutoSetZone = 0, JParkType = 0");
    });
    auto c = LoggedIn("ivanov", "1111");  // his login counts as his last position
    Sync(*c);
    auto zone = [](int driver) {
        int z = -1;
        std::lock_guard<mobgate::MainWorkerLock> g(mobgate::Server().StateLock());
        z = mobgate::Server().Distribution().DriverByKey(driver)->Zone;
        return z;
    };
    // A pass after `seconds` more: where driver 1 stands then.
    auto passAfter = [&](int seconds) {
        Advance(seconds);
        Step([](k_mobgate&) { mobgate::Protocol().Commands<mobgate::DriverUpkeep>().ProcessDriversNoGPS(); });
        StatusRefresh();
        return zone(1);
    };
    auto backInParking = [&] {
        Step([](k_mobgate& s) { s.Distribution().SetDriverQueueZone(1, *s.Distribution().DriverByKey(1)); });
        StatusRefresh();
        ASSERT_EQ(zone(1), 1);
    };
    ASSERT_EQ(zone(1), 1);
    EXPECT_EQ(passAfter(299), 1);
    EXPECT_EQ(passAfter(1), 0);
    EXPECT_EQ(zone(2), 1) << "a driver without a connection stays";
    Written();
    EXPECT_EQ(Scalar("SELECT COALESCE(Zone, 0) FROM DriversPlace WHERE Driver = 1"), 0);
    std::string log = LogText();
    EXPECT_EQ(Occurrences(log, "JAVA: ProcessDriversNoGPS DRIVER=1 last GPS time="), 1u);
    int y, mo, d, h, mi, s;
    base.ToCivil(y, mo, d, h, mi, s);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    EXPECT_NE(log.find(std::string("JAVA: ProcessDriversNoGPS DRIVER=1 last GPS time=") + stamp),
              std::string::npos);

    // Back in a parking, he is cleared again only a whole period after the last clearing.
    backInParking();
    EXPECT_EQ(passAfter(299), 1);
    EXPECT_EQ(passAfter(1), 0);
    EXPECT_EQ(Occurrences(LogText(), "JAVA: ProcessDriversNoGPS DRIVER=1 last GPS time="), 2u);

    // A position keeps him where he is.
    backInParking();
    Advance(240);
    Ask(*c, "GPSS lat=\"55.75\" lon=\"37.61\"");
    EXPECT_EQ(passAfter(120), 1);
}

TEST_P(TaximeterAdsTest, TwoDroppedAcknowledgedOffersSendTheDriverToTheEndOfTheQueue) {
    StartWithTheDropRule();
    auto endOfQueue = [this] { return EndOfQueueMoves(); };
    auto dropWithOffer = [this](bool acknowledged) {
        auto c = LoggedIn("ivanov", "1111");
        Sync(*c);
        OfferToDriverOne(acknowledged);
        c.reset();
        ASSERT_TRUE(mobgate::testing::WaitUntil([] {
            std::lock_guard<mobgate::MainWorkerLock> g(mobgate::Server().StateLock());
            return mobgate::Server().Distribution().DriverByKey(1)->Socket == 0;
        }));
    };
    dropWithOffer(false);  // not acknowledged: does not count
    EXPECT_EQ(endOfQueue(), 0);
    dropWithOffer(true);
    EXPECT_EQ(endOfQueue(), 0);
    dropWithOffer(true);
    EXPECT_EQ(endOfQueue(), 1);
    EXPECT_EQ(Occurrences(LogText(), "JAVA: SendToEndQueueOnDisconnect DRIVER=1"), 1u);
    // The count starts again.
    dropWithOffer(true);
    EXPECT_EQ(endOfQueue(), 1);
}

// A driver who logs in again on a new connection while the one with his acknowledged offer
// is still registered has dropped that offer as surely as a driver whose line broke: the
// login counts it, since the old connection, detached, closes without a driver.
TEST_P(TaximeterAdsTest, ALoginOverAStillRegisteredConnectionCountsAsADroppedOffer) {
    StartWithTheDropRule();
    auto endOfQueue = [this] { return EndOfQueueMoves(); };
    auto offer = [this](bool acknowledged) { OfferToDriverOne(acknowledged); };
    std::vector<std::unique_ptr<Client>> connections;
    auto loginAgain = [&] {
        connections.push_back(LoggedIn("ivanov", "1111"));
        Sync(*connections.back());
    };
    loginAgain();
    offer(false);
    loginAgain();  // not acknowledged: does not count
    EXPECT_EQ(endOfQueue(), 0);
    offer(true);
    loginAgain();
    EXPECT_EQ(endOfQueue(), 0);
    offer(true);
    loginAgain();
    EXPECT_EQ(endOfQueue(), 1);
    // The detached connections are closed by the server and count no more.
    for (std::size_t i = 0; i + 1 < connections.size(); ++i)
        while (!connections[i]->ReadLine(5000).empty()) {
        }
    Sync(*connections.back());
    EXPECT_EQ(endOfQueue(), 1);
    EXPECT_EQ(Occurrences(LogText(), "JAVA: SendToEndQueueOnDisconnect DRIVER=1"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, TaximeterAdsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
