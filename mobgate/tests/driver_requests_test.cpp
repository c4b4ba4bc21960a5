// What a driver adds to his order and asks of the office, through the driver port and the
// database on both backends: reasons, pre-order confirmations, extra services, client
// cards and PINs, orders from the kerb, call requests, ratings, cars, tariff groups, the
// photo reminder and passengers' offers made out to him.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/base_up.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/background_read.h"
#include "mobgate/frame/passenger_side.h"
#include "mobgate/tests/rules_edit.h"
#include "mobgate/tests/server_fixture.h"
#include "servicekit/logfile.h"

using namespace dorvik;
using db::Value;

namespace {

using mobgate::k_mobgate;
using mobgate::testing::EditOrderTypes;

constexpr int kOrder = 901;  // ivanov's current order

class DriverRequestsTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            Sql("DELETE FROM base");
            Sql("DELETE FROM ARobot");  // the demo's robot tasks are not these drivers' calls
            Sql("UPDATE DRIVERS SET DateUpdate = NULL");
            Sql("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
            conn->exec(
                "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, Price, "
                "Rate, "
                "FullTrace, Driver) VALUES (?, 13, 1, 1, 'Ленина ул.', '5', 300, 1, 'Ленина ул. 5', 1)",
                {Value(kOrder)});
            conn->exec("UPDATE DriversPlace SET ActiveZakaz = ?, isFree = 0 WHERE Driver = 1",
                       {Value(kOrder)});
        });
        Reload();
    }

    // Every refresh these tests need is stepped by Reload. Left on their timers, a refresh
    // would tell busy Ivanov why he gets no orders in the middle of the answers read, or put
    // back the order types a test set up, whenever a loaded machine lets one run between steps.
    void Configure(mobgate::IniSettings& s) override {
        s.GetNewZakazTimeInterval = 3600;
        s.UpdateDriversTimeInterval = 3600;
        s.StatusDriversTimeInterval = 3600;
        s.DriverMessagesTimeInterval = 3600;
        s.UpdateServerPropertiesInterval = 3600;
    }
    // Orders, drivers and their states as the database holds them, the writes queued
    // before included.
    void Reload() {
        Written();
        Step([](k_mobgate& s) {
            s.Rules().LoadRates();
            s.Rules().LoadOrderTypes();
            s.Distribution().GetNewZakazFromDataBase();
            s.UpdateDriversFromDataBase();
            s.Distribution().UpdateStatusFromDataBase();
        });
    }
    // The answers to one command, up to the keep-alive answer behind it.
    static std::vector<std::string> Ask(Client& c, const std::string& command) {
        c.Line(command);
        return Sync(c);
    }
    // The queued messages to drivers go out.
    void DeliverMessages() {
        Step([](k_mobgate& s) { s.ProcessDriverMessage(); });
    }
    // The PINs asked for so far are checked and their ends applied.
    static void PinsChecked() {
        ASSERT_TRUE(mobgate::testing::WaitUntil([] {
            std::lock_guard<mobgate::MainWorkerLock> g(mobgate::Server().StateLock());
            return mobgate::Server().PinChecks() && mobgate::Server().PinChecks()->Idle();
        }));
    }
    static bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }
    long long CardKey(const std::string& number) {
        return Scalar("SELECT UniKey FROM Cards WHERE CardNumber = ?", {Value(number)});
    }
    long long CarKey(const std::string& number) {
        return Scalar("SELECT UniKey FROM Cars WHERE GOV_NUMBER = ?", {Value(number)});
    }
    static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

// ---- facts about the current order and call requests ----

TEST_P(DriverRequestsTest, ReasonsServicesCardsAndCallsReachTheDatabase) {
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    Sync(*ivanov);
    Sync(*petrov);
    const long long enabled = CardKey("1001"), disabled = CardKey("1002");
    const long long cards = Scalar("SELECT COUNT(*) FROM Cards");

    // A driver without a current order changes nothing.
    for (const char* l : {"MSGH Reason=\"без заказа\"", "OSSE KEY=\"1\"", "CAIN KEY=\"1\""}) petrov->Line(l);
    EXPECT_TRUE(Ask(*petrov, "MSGH Reason=\"ещё\"").empty());

    const std::vector<std::string> silent = {
        "MSGH Reason=\"late 'client'; -- waited\"", "OSSE KEY=\"1\"", "OSSE KEY=\"1\"", "OSSE KEY=\"2\"",
        "OSDE KEY=\"2\"",
        // A service the tariff does not offer drivers, and keys that are no numbers.
        "OSSE KEY=\"99\"", "OSSE KEY=\"x'1\"", "OSDE KEY=\"\"",
        "CAIN KEY=\"" + std::to_string(disabled) + "\"", "CAIN KEY=\"'; DELETE FROM Cards; --\"",
        "CAIN KEY=\"" + std::to_string(enabled) + "\""};
    for (const auto& l : silent) ivanov->Line(l);
    EXPECT_TRUE(Sync(*ivanov).empty());

    EXPECT_EQ(Ask(*ivanov, "JSPR ORDERKEY=\"5\""), std::vector<std::string>{});
    EXPECT_EQ(Ask(*ivanov, "JSPR ORDERKEY=\"901\""),
              std::vector<std::string>{"MSGS Message=\"Ожидайте, клиенту позвонят\""});
    EXPECT_EQ(Ask(*ivanov, "RDTO"), std::vector<std::string>{"MSGS Message=\"Ожидайте звонка оператора\""});
    EXPECT_EQ(Ask(*petrov, "RDTO"), std::vector<std::string>{"MSGS Message=\"Ожидайте звонка оператора\""});
    Written();

    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = ? AND Driver = 1 AND ACTIONNAME = ?",
                     {Value(kOrder), Value("late 'client'; -- waited")}),
              1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM HISTORY WHERE ACTIONNAME IN ('без заказа', 'ещё')"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZakazOtherServices WHERE OrderKey = ? AND OtherServiceKey = 1 AND "
                     "isSetByDriver = 1",
                     {Value(kOrder)}),
              2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZakazOtherServices WHERE OrderKey = ? AND OtherServiceKey <> 1",
                     {Value(kOrder)}),
              0);
    EXPECT_EQ(Scalar("SELECT Card FROM base WHERE UniKey = ?", {Value(kOrder)}), enabled);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Cards"), cards);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot WHERE CallType = 9 AND Zakaz = ? AND Driver = 1",
                     {Value(kOrder)}),
              1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot WHERE CallType = 10 AND Driver = 1 AND Zakaz = ?",
                     {Value(kOrder)}),
              1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot WHERE CallType = 10 AND Driver = 2 AND Zakaz IS NULL"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ARobot"), 3);
    EXPECT_TRUE(Logged("JAVA: JSPR DRIVER=1 OK=5"));
    EXPECT_TRUE(Logged("JAVA: RDTO DRIVER=2"));

    // The card comes off only as the card the order has.
    ivanov->Line("CADE KEY=\"" + std::to_string(disabled) + "\"");
    Sync(*ivanov);
    Written();
    EXPECT_EQ(Scalar("SELECT Card FROM base WHERE UniKey = ?", {Value(kOrder)}), enabled);
    ivanov->Line("CADE KEY=\"" + std::to_string(enabled) + "\"");
    Sync(*ivanov);
    Written();
    EXPECT_EQ(Scalar("SELECT Card FROM base WHERE UniKey = ?", {Value(kOrder)}), -1);
}

TEST_P(DriverRequestsTest, AReasonIsKeptInUtf8WhateverTheApplicationWrites) {
    // Client type 5 writes UTF-8, the others Windows Cyrillic.
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222", " ClientType=\"5\"");
    conn->exec("INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, Rate, Driver) VALUES (902, 13, 1, 1, 2)");
    Sql("UPDATE DriversPlace SET ActiveZakaz = 902, isFree = 0 WHERE Driver = 2");
    Reload();
    ivanov->Line("MSGH Reason=\"\xEF\xF0\xEE\xE1\xEA\xE0\"");
    petrov->Line("MSGH Reason=\"пробка\"");
    Sync(*ivanov);
    Sync(*petrov);
    Written();
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = 902 AND Driver = 2 AND ACTIONNAME = 'пробка'"),
        1);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = ? AND Driver = 1 AND ACTIONNAME = 'пробка'",
               {Value(kOrder)}),
        1);
}

TEST_P(DriverRequestsTest, AConfirmedPreOrderIsNeitherRemindedNorReleased) {
    Sql("UPDATE PROPERTIES SET JPredvZakaz = 1");
    Sql("UPDATE Rates SET isPredvWaitConfirm = 1, PredvWaitConfirm = 60 WHERE UniKey = 1");
    Step([](k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    FreezeClock();
    conn->exec(
        "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, Price, Rate, FullTrace, "
        "Driver, "
        "isPredv, PREDV, PREDV_DATETIME) VALUES (902, 11, 1, 1, 'Садовая ул.', 300, 1, 'Садовая ул. 7', 2, "
        "1, ?, ?)",
        {Value(db::DateTime{base.secs - 10}), Value(db::DateTime{base.secs + 1200})});
    Reload();
    Sync(*ivanov);
    EXPECT_EQ(Starting(Sync(*petrov), "PREI"), std::vector<std::string>{"PREI KEY=\"902\" TIMER=\"60\""});

    // Another driver's confirmation changes nothing; it is logged.
    EXPECT_TRUE(Ask(*ivanov, "PREI KEY=\"902\"").empty());
    EXPECT_TRUE(Ask(*ivanov, "PREG KEY=\"902\"").empty());
    Reload();
    EXPECT_EQ(Starting(Sync(*petrov), "PREI"), std::vector<std::string>{"PREI KEY=\"902\" TIMER=\"60\""});
    EXPECT_TRUE(Logged("JAVA: PREI DRIVER=1 OK=902"));
    EXPECT_TRUE(Logged("JAVA: PREG DRIVER=1 OK=902"));

    // His own: the orders in distribution again, the confirmation as a message and as the
    // order's reason; no more reminders, and the deadline passes without a release.
    const auto answer = Ask(*petrov, "PREI KEY=\"902\"");
    EXPECT_FALSE(Starting(answer, "ZAAA").empty());
    DeliverMessages();
    EXPECT_EQ(Starting(Sync(*petrov), "MSGS"),
              std::vector<std::string>{"MSGS Message=\"Предварительный заказ подтвержден: Садовая ул. 7\""});
    Advance(61);
    Reload();
    EXPECT_TRUE(Starting(Sync(*petrov), "PREI").empty());
    Written();
    EXPECT_EQ(Scalar("SELECT Driver FROM base WHERE UniKey = 902"), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = 902 AND Driver = 2 AND "
                     "ACTIONNAME = 'Предварительный заказ подтвержден'"),
              1);
}

// ---- orders from the kerb ----

TEST_P(DriverRequestsTest, AnOrderCreatedWhereTheDriverStands) {
    Sql("UPDATE ZAKAZ_TYPE SET isOrderCreate = 1, OrderCreateRate = 1, OrderCreatePlace = 8, OrderCreateSrc "
        "= 3 "
        "WHERE UniKey = 1");
    Reload();
    auto ivanov = LoggedIn("ivanov", "1111");
    Step([](k_mobgate& s) {
        mobgate::DriverRecord* d = s.Distribution().DriverByKey(1);
        d->Position.Lat = 55.7512345678;
        d->Position.Lon = 37.6187654321;
    });
    ivanov->Line("DCOE");
    ivanov->Line("DCOE ZONEKEY=\"2\"");
    ivanov->Line("DCOE ZONEKEY=\"2'; DROP TABLE base; --\"");
    Sync(*ivanov);
    Written();
    auto rows = conn->query(
        "SELECT ZoneFrom, LatFrom, LonFrom, Rate, ZAKAZPLACE, OrderSrc, ZAKAZ_TYPE, TAXINUM, ModuleType, "
        "UniKey "
        "FROM base WHERE Driver = 1 AND UniKey <> ? ORDER BY UniKey",
        {Value(kOrder)});
    ASSERT_EQ(rows.recordCount(), 3u);
    // Orders of the kind "С бордюра", as the consoles' filter of that name lists them.
    auto consoleList = [&](int source) {
        db::Call list("base_up");
        list.set("@R", proc::base_up::Consoles).set("@ModuleType", source);
        std::vector<long long> keys;
        db::Recordset rs = conn->open(list);
        for (rs.first(); !rs.eof(); rs.next()) keys.push_back(rs.value("UNIKEY").asInt());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    std::vector<long long> created;
    for (std::size_t i = 0; i < rows.recordCount(); ++i) {
        EXPECT_EQ(rows.row(i).at(8).asInt(), 4) << "order " << i;
        created.push_back(rows.row(i).at(9).asInt());
    }
    EXPECT_EQ(consoleList(4), created);
    for (int other : {1, 2, 3}) {
        const auto listed = consoleList(other);
        for (long long key : created)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), key), 0) << "source filter " << other;
    }
    EXPECT_TRUE(rows.row(0).at(0).isNull());
    EXPECT_EQ(rows.row(1).at(0).asInt(), 2);
    EXPECT_EQ(rows.row(2).at(0).asInt(), 2);
    EXPECT_DOUBLE_EQ(rows.row(0).at(1).asDouble(), 55.751235);
    EXPECT_DOUBLE_EQ(rows.row(0).at(2).asDouble(), 37.618765);
    EXPECT_EQ(rows.row(0).at(3).asInt(), 1);
    EXPECT_EQ(rows.row(0).at(4).asInt(), 8);
    EXPECT_EQ(rows.row(0).at(5).asInt(), 3);
    EXPECT_EQ(rows.row(0).at(6).asInt(), 1);
    EXPECT_EQ(rows.row(0).at(7).asInt(), 101);

    // An order type that does not let drivers create orders: nothing at all.
    Sql("UPDATE ZAKAZ_TYPE SET isOrderCreate = 0 WHERE UniKey = 1");
    Reload();
    Sync(*ivanov);
    EXPECT_TRUE(Ask(*ivanov, "DCOE").empty());
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM base WHERE Driver = 1"), 4);
}

// ---- client cards and PINs ----

// A found PIN bills a contract: failed checks lock the driver's SPIN for a growing time,
// and a locked check is not run at all, so a right code guessed meanwhile pays nothing;
// once the lock is over the honest code is taken.
TEST_P(DriverRequestsTest, FailedPinsLockTheChecksForAGrowingTime) {
    auto now = std::make_shared<std::atomic<std::int64_t>>(db::Now().secs);
    db::SetClock([now] { return db::DateTime{now->load()}; });
    auto ivanov = LoggedIn("ivanov", "1111");
    auto spin = [&](const std::string& pin) {
        ivanov->Line("SPIN PIN=\"" + pin + "\" ORDERKEY=\"901\"");
        Sync(*ivanov);
        PinsChecked();
        DeliverMessages();
        return Starting(Sync(*ivanov), "MSGS");
    };
    const std::vector<std::string> unknown{
        "MSGS Message=\"PIN код не принят: Введенный PIN код не существует!\" isManual=\"1\""},
        locked{
            "MSGS Message=\"PIN код не принят: Слишком много проверок PIN кода, попробуйте позже\" "
            "isManual=\"1\""},
        taken{"MSGS Message=\"PIN код принят\" isManual=\"1\""};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(spin("9000000" + std::to_string(i)), unknown) << i;
    EXPECT_EQ(spin("123456"), locked);
    EXPECT_EQ(Scalar("SELECT isUsed FROM PackCodes WHERE Code = '123456'"), 0)
        << "a locked check runs nothing";
    *now += 61;
    EXPECT_EQ(spin("90000005"), unknown);
    *now += 61;
    EXPECT_EQ(spin("123456"), locked) << "the second lock is twice as long";
    *now += 60;
    EXPECT_EQ(spin("123456"), taken);
    EXPECT_EQ(Scalar("SELECT Zakaz FROM PackCodes WHERE Code = '123456' AND isUsed = 1"), kOrder);
    EXPECT_EQ(Ask(*ivanov, "NOOP K=\"alive\""), std::vector<std::string>{"NOOP K=\"alive\""});
}

// The PIN is looked up aside: while another program holds the codes' table, the driver's
// other lines are answered, and the PIN is taken once the table is free.
TEST_P(DriverRequestsTest, APinIsLookedUpAsideWhileTheDriverIsServed) {
    if (GetParam() != db::Backend::PostgreSQL)
        GTEST_SKIP() << "a table lock that readers wait for";
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    auto holder = database->connect();
    holder->exec("BEGIN");
    holder->exec("LOCK TABLE PackCodes IN ACCESS EXCLUSIVE MODE");
    ivanov->Line("SPIN PIN=\"123456\" ORDERKEY=\"901\"");
    EXPECT_EQ(Ask(*ivanov, "NOOP K=\"alive\""), std::vector<std::string>{"NOOP K=\"alive\""});
    EXPECT_EQ(Ask(*petrov, "NOOP K=\"alive\""), std::vector<std::string>{"NOOP K=\"alive\""});
    holder->exec("COMMIT");
    PinsChecked();
    DeliverMessages();
    EXPECT_EQ(Starting(Sync(*ivanov), "MSGS"),
              std::vector<std::string>{"MSGS Message=\"PIN код принят\" isManual=\"1\""});
    EXPECT_EQ(Scalar("SELECT Zakaz FROM PackCodes WHERE Code = '123456' AND isUsed = 1"), kOrder);
}

TEST_P(DriverRequestsTest, CardAnswersByWhatTheDatabaseKnows) {
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    Sql("UPDATE Cards SET isHasCash = 0 WHERE CardNumber = '1002'");
    Sql("UPDATE Cards SET ActiveBalance = 500 WHERE CardNumber = '1001'");
    Sql("INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash) VALUES ('1003', 0, 0, "
        "1, 1)");
    const std::string k1 = std::to_string(CardKey("1001")), k2 = std::to_string(CardKey("1002")),
                      k3 = std::to_string(CardKey("1003"));
    const struct {
        std::string num, answer;
    } cases[] = {
        {"7777", "CARD  CS=\"0\""},
        {"10'01; --", "CARD  CS=\"0\""},
        {"1001", "CARD  CS=\"2\" AB=\"500.00\" DI=\"5.00\" HC=\"1\" CL=\"100.00\" KEY=\"" + k1 + "\""},
        {"1002", "CARD  CS=\"1\" AB=\"250.00\" HC=\"0\" KEY=\"" + k2 + "\""},
        {"1003", "CARD  CS=\"2\" HC=\"1\" KEY=\"" + k3 + "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(*ivanov, "CARD NUM=\"" + c.num + "\""), std::vector<std::string>{c.answer}) << c.num;
    // No current order, or no number: no answer.
    EXPECT_TRUE(Ask(*petrov, "CARD NUM=\"1001\"").empty());
    EXPECT_TRUE(Ask(*ivanov, "CARD NUM=\"\"").empty());
}

TEST_P(DriverRequestsTest, APinPaysTheCurrentOrderOnceAndNeverReachesTheLog) {
    // With the received lines traced too.
    sk::SetAdvancedLog(2);
    auto ivanov = LoggedIn("ivanov", "1111");
    auto spin = [&](const std::string& pin, const std::string& order) {
        ivanov->Line("SPIN PIN=\"" + pin + "\" ORDERKEY=\"" + order + "\"");
        Sync(*ivanov);
        PinsChecked();
        DeliverMessages();
        return Starting(Sync(*ivanov), "MSGS");
    };
    EXPECT_EQ(spin("123456", "901"),
              std::vector<std::string>{"MSGS Message=\"PIN код принят\" isManual=\"1\""});
    EXPECT_EQ(Scalar("SELECT Zakaz FROM PackCodes WHERE Code = '123456' AND isUsed = 1"), kOrder);
    EXPECT_EQ(Scalar("SELECT PIN FROM base WHERE UniKey = ?", {Value(kOrder)}),
              Scalar("SELECT UniKey FROM PackCodes WHERE Code = '123456'"));
    EXPECT_GT(Scalar("SELECT Contract FROM base WHERE UniKey = ?", {Value(kOrder)}), 0);

    EXPECT_EQ(spin("123456", "901"),
              std::vector<std::string>{
                  "MSGS Message=\"PIN код не принят: PIN код уже использован\" isManual=\"1\""});
    EXPECT_EQ(spin("99'; --", "901"),
              std::vector<std::string>{
                  "MSGS Message=\"PIN код не принят: Введенный PIN код не существует!\" isManual=\"1\""});
    // Another order, no order or no PIN: only the log line.
    EXPECT_TRUE(spin("234567", "5").empty());
    EXPECT_TRUE(spin("234567", "").empty());
    EXPECT_TRUE(spin("", "901").empty());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PackCodes WHERE Code = '234567' AND isUsed = 0"), 1);

    // A PIN statement that cannot run is no success.
    Sql("ALTER TABLE PackCodes RENAME TO PackCodesAway");
    EXPECT_EQ(spin("234567", "901"),
              std::vector<std::string>{"MSGS Message=\"PIN код не принят: \" isManual=\"1\""});
    Sql("ALTER TABLE PackCodesAway RENAME TO PackCodes");
    EXPECT_EQ(Ask(*ivanov, "NOOP K=\"alive\""), std::vector<std::string>{"NOOP K=\"alive\""});

    const std::string log = LogText();
    EXPECT_NE(log.find("JAVA: SPIN DRIVER=1 OK=901 PIN=***"), std::string::npos);
    EXPECT_NE(log.find("JAVA: SPIN DRIVER=1 OK=5 PIN=***"), std::string::npos);
    EXPECT_NE(log.find("JAVA: SPIN DRIVER=1 OK=901 PIN=\r\n"), std::string::npos);
    sk::SetAdvancedLog(1);
    // The received lines are traced, with the PIN masked.
    EXPECT_NE(log.find("SPIN PIN=\"***\" ORDERKEY=\"901\""), std::string::npos);
    EXPECT_EQ(log.find("123456"), std::string::npos);
    EXPECT_EQ(log.find("234567"), std::string::npos);
}

// ---- ratings, cars, extra services and tariff groups ----

TEST_P(DriverRequestsTest, RatingItemsPairNamesWithValues) {
    Sql("INSERT INTO DriverRating (UniKey, RatingName, RatingType, MaxValue) VALUES (101, 'Стаж; \"годы\"', "
        "0, 10)");
    Sql("INSERT INTO DriverRating (UniKey, RatingName, RatingType, MaxValue, isVisibleToDriver) VALUES (102, "
        "'Скрытый', 0, 10, 0)");
    Sql("INSERT INTO DriverRatingValue (Rating, Driver, Value) VALUES (101, 1, 3)");
    Sql("INSERT INTO DriverRatingValue (Rating, Driver, Value) VALUES (102, 1, 4)");
    auto ivanov = LoggedIn("ivanov", "1111");
    EXPECT_EQ(Ask(*ivanov, "RATS"),
              std::vector<std::string>{"RATS RatingName=\"Вежливость;Стаж, 'годы';\" RatingValue=\"9;3;\""});
    EXPECT_TRUE(Logged("JAVA: RATS DRIVER=1 COUNT=2"));
    Sql("DELETE FROM DriverRatingValue WHERE Driver = 1");
    EXPECT_EQ(Ask(*ivanov, "RATS"), std::vector<std::string>{"RATS RatingName=\"\" RatingValue=\"\""});
    EXPECT_TRUE(Logged("JAVA: RATS DRIVER=1 COUNT=0"));
}

// A request that only reads leaves the drivers' indexes standing: the free drivers a
// withdrawal tells are not looked up again for it, while a command that may change a
// driver still has them looked up.
TEST_P(DriverRequestsTest, RequestsThatOnlyReadLeaveTheDriversIndexesStanding) {
    auto ivanov = LoggedIn("ivanov", "1111");
    auto generation = [this] {
        std::uint64_t g = 0;
        Step([&](k_mobgate& s) { g = s.Distribution().FreeDriversGeneration(); });
        return g;
    };
    Sync(*ivanov);
    for (const char* request :
         {"INFO", "ZAPL", "ZAVI", "TTCG", "RATS", "CARS", "GETS", "JTGO", "ADSG", "ZONR"}) {
        const std::uint64_t before = generation();
        EXPECT_FALSE(Ask(*ivanov, request).empty()) << request << " answered";
        EXPECT_EQ(generation(), before) << request;
    }
    const std::uint64_t before = generation();
    Ask(*ivanov, "SETF isFree=\"1\"");
    EXPECT_GT(generation(), before);
}

// The application keeps its connection alive by the server's keep-alive period and limit,
// which it reads from its INFO line under their ini names.
TEST_P(DriverRequestsTest, TheInfoLineTellsTheKeepAlivePeriodAndLimitByTheirNames) {
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    const std::vector<std::string> info = Starting(Ask(*ivanov, "INFO"), "INFO ");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find(" NOOPINTERVAL=\"3600\""), std::string::npos) << info[0];
    EXPECT_NE(info[0].find(" NOOPINTERVALCOUNT=\"0\""), std::string::npos) << info[0];
}

// The demo office's cars carry call signs of their own: a driver takes a car offered to him.
TEST_P(DriverRequestsTest, ADemoCarOfferedToADriverCanBeTaken) {
    const long long octavia = CarKey("Шкода Октавия Р555РР");
    auto ivanov = LoggedIn("ivanov", "1111");
    ivanov->Line("SCAR CAR=\"" + std::to_string(octavia) + "\"");
    Sync(*ivanov);
    DeliverMessages();
    EXPECT_TRUE(Sync(*ivanov).empty()) << "no refusal";
    Written();
    EXPECT_EQ(Scalar("SELECT Car FROM DRIVERS WHERE JLogin = 'ivanov'"), octavia);
}

TEST_P(DriverRequestsTest, CarsOfferedAndEveryRefusalOfAChoice) {
    const long long granta = CarKey("Лада Гранта А123ВС"), octavia = CarKey("Шкода Октавия Р555РР"),
                    volga = CarKey("Волга Е001КХ"), transit = CarKey("Форд Транзит С222СС");
    // The Octavia under a quoted name and another call sign.
    Sql("UPDATE Cars SET GOV_NUMBER = 'Октавия \"такси\"', TaxiNum = 777 WHERE GOV_NUMBER = 'Шкода Октавия "
        "Р555РР'");
    // A link to a car that is gone, and a link listed twice.
    Sql("INSERT INTO DriverCarLink (Driver, Car) VALUES (3, 9999)");
    Sql("DELETE FROM DriverCarLink WHERE Driver = (SELECT UniKey FROM DRIVERS WHERE JLogin = 'smirnov')");
    Step([](k_mobgate& s) {
        s.Lists()->GetDriverCarLinkListFromDatabase();
        s.Lists()->GetCarsListFromDatabase();
    });
    auto ivanov = LoggedIn("ivanov", "1111");
    auto smirnov = LoggedIn("smirnov", "5555");
    const std::string g = std::to_string(granta), o = std::to_string(octavia), v = std::to_string(volga),
                      t = std::to_string(transit);
    // The written-off car is not offered.
    EXPECT_EQ(Ask(*ivanov, "CARS"),
              std::vector<std::string>{"CARS KEY=\"" + g + ";" + o +
                                       ";\" TaxiNum=\"101;777;\" GOV_NUMBER=\"Лада Гранта "
                                       "А123ВС;Октавия ^такси^;\""});
    EXPECT_EQ(Ask(*smirnov, "CARS"), std::vector<std::string>{"CARS KEY=\"\" TaxiNum=\"\" GOV_NUMBER=\"\""});
    EXPECT_TRUE(Logged("JAVA: SEND CARS DRIVER=1 COUNT=2"));

    auto refusals = [&](const std::string& car) {
        ivanov->Line("SCAR CAR=\"" + car + "\"");
        Sync(*ivanov);
        DeliverMessages();
        return Sync(*ivanov);
    };
    // Nothing at all for no car, a car that reads as 0 or the car he drives now.
    for (const std::string& none : {std::string(), std::string("0"), std::string("x'"), g})
        EXPECT_TRUE(refusals(none).empty()) << none;
    EXPECT_EQ(refusals(t), std::vector<std::string>{"NEWR ret=\"Автомобиль не найден\""});
    // Petrov, online in the Octavia, holds it; offline he does not, but his call sign
    // does while he is in service.
    conn->exec("UPDATE DRIVERS SET Car = ?, DateUpdate = NULL WHERE JLogin = 'petrov'", {Value(octavia)});
    Sql("UPDATE DriversPlace SET isOnline = 1 WHERE Driver = 2");
    Reload();
    EXPECT_EQ(refusals(o), std::vector<std::string>{"NEWR ret=\"Автомобиль занят водителем 102\""});
    Sql("UPDATE DriversPlace SET isOnline = 0 WHERE Driver = 2");
    Sql("UPDATE DRIVERS SET TaxiNum = 777, DateUpdate = NULL WHERE JLogin = 'petrov'");
    Reload();
    EXPECT_EQ(refusals(o), std::vector<std::string>{"NEWR ret=\"Позывной 777 занят другим водителем\""});
    Sql("UPDATE DRIVERS SET v_state = 1, DateUpdate = NULL WHERE JLogin = 'petrov'");
    Reload();
    EXPECT_TRUE(refusals(o).empty());
    Written();
    EXPECT_EQ(Scalar("SELECT Car FROM DRIVERS WHERE JLogin = 'ivanov'"), octavia);
    EXPECT_TRUE(Logged("JAVA: DRIVER=1 SetСar=" + o));
    // A written-off car he is linked to is his to choose; it has no call sign, so a
    // driver without one is no clash.
    Sql("UPDATE DRIVERS SET v_state = 0, TaxiNum = 0, DateUpdate = NULL WHERE JLogin = 'petrov'");
    Reload();
    EXPECT_TRUE(refusals(v).empty());
    Written();
    EXPECT_EQ(Scalar("SELECT Car FROM DRIVERS WHERE JLogin = 'ivanov'"), volga);
}

TEST_P(DriverRequestsTest, ExtraServicesOfTheCurrentOrder) {
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    Sql("UPDATE OtherServices SET ServiceName = 'Детское \"кресло\"', Price = 99.9 WHERE UniKey = 1");
    conn->exec("INSERT INTO ZakazOtherServices (OrderKey, OtherServiceKey, isSetByDriver) VALUES (?, 2, 0)",
               {Value(kOrder)});
    conn->exec("INSERT INTO ZakazOtherServices (OrderKey, OtherServiceKey, isSetByDriver) VALUES (?, 2, 1)",
               {Value(kOrder)});
    // One unit is 10 % of the order's 300.
    EXPECT_EQ(Ask(*ivanov, "GETS"),
              std::vector<std::string>{
                  "GETS OSCOUNT=\"2\" KEY=\"1;2;\" NAME=\"Детское ^кресло^;Перевозка животных;\" "
                  "PRICE=\"99;60;\" CNT=\"0;2;\" PER=\"0.00;10.00;\""});
    EXPECT_TRUE(Logged("JAVA: SEND Other Services DRIVER=1 COUNT=2"));
    EXPECT_EQ(Ask(*petrov, "GETS"), std::vector<std::string>{"GETS OSCOUNT=\"0\""});
    // A tariff that offers drivers no services.
    conn->exec("UPDATE base SET Rate = 2 WHERE UniKey = ?", {Value(kOrder)});
    Reload();
    Sync(*ivanov);
    EXPECT_EQ(Ask(*ivanov, "GETS"), std::vector<std::string>{"GETS OSCOUNT=\"0\""});
}

TEST_P(DriverRequestsTest, TariffGroupsOfTheOrderType) {
    Sql("UPDATE DriverTaksaGroup SET ShortName = 'Смена \"день\" d''Art' WHERE UniKeyDTG = 2");
    // A group that takes effect at once has no switching time to tell.
    Sql("UPDATE DriverTaksaGroup SET TimeChanging = NULL WHERE UniKeyDTG = 1");
    auto ivanov = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    EXPECT_EQ(
        Ask(*ivanov, "JTGO"),
        std::vector<std::string>{"JTGO JSON=\"{'CMD':'JTGO','JTGO':[{'KEY':'2','NAME':'Смена ^день^ d'Art',"
                                 "'TIME':'07:00:00'},{'KEY':'1','NAME':'Смена+5%'}]}\""});
    // An order type without groups, and no order type at all: no answer.
    Sql("UPDATE DRIVERS SET CarType = 3, DateUpdate = NULL WHERE JLogin = 'petrov'");
    Reload();
    Sync(*petrov);
    EXPECT_TRUE(Ask(*petrov, "JTGO").empty());
    Sql("UPDATE DRIVERS SET CarType = 0, DateUpdate = NULL WHERE JLogin = 'petrov'");
    Reload();
    Sync(*petrov);
    EXPECT_TRUE(Ask(*petrov, "JTGO").empty());
}

// ---- the photo reminder ----

TEST_P(DriverRequestsTest, ThePhotoReminderKeepsItsPace) {
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    FreezeClock();
    const std::int64_t now = base.secs;
    Step([](k_mobgate& s) {
        EditOrderTypes(s.Rules(), [](auto& types) {
            for (auto& t : types) {
                if (t.UniKey != 1)
                    continue;
                t.PhotoNeedPhotoTime = 24;
                t.PhotoNeedWarningTime = 3600;
                t.PhotoNeedWarningInterval = 600;
            }
        });
    });
    auto pass = [&](std::int64_t accepted, std::int64_t rejected, std::int64_t uploaded) {
        Step([&](k_mobgate& s) {
            mobgate::DriverRecord* d = s.Distribution().DriverByKey(1);
            d->DateAcceptPhoto = accepted;
            d->DateRejectPhoto = rejected;
            d->TMP_DATE_LAST_PHOTO = uploaded;
            mobgate::Protocol().Commands<mobgate::DriverUpkeep>().SendDriverPhotoState(*d);
        });
        return Starting(Sync(*ivanov), "PHOT");
    };
    auto resetNotice = [&] { Step([](k_mobgate& s) { s.Distribution().DriverByKey(1)->PhotoMsgTime = 0; }); };
    int y, mo, d, h, mi, sc;
    db::DateTime{now - 84600}.ToCivil(y, mo, d, h, mi, sc);
    char accepted[40];
    std::snprintf(accepted, sizeof accepted, "%02d:%02d:%02d %02d.%02d.%04d ", h, mi, sc, d, mo, y);
    const std::string due =
        "PHOT MSG=\"пришлите новое фото\" DATEPHOTOACCEPT=\"" + std::string(accepted) + "\" NPT=\"24\"";

    // Accepted 23.5 hours ago: due, then quiet for the interval.
    EXPECT_EQ(pass(now - 84600, 0, 0), std::vector<std::string>{due});
    EXPECT_TRUE(pass(now - 84600, 0, 0).empty());
    Advance(601);
    EXPECT_EQ(pass(now - 84600, 0, 0).size(), 1u);
    // A fresh upload waits for its review; a recent photo is not due.
    resetNotice();
    EXPECT_TRUE(pass(now - 84600, 0, now + 601 - 600).empty());
    EXPECT_TRUE(pass(now - 3600, 0, 0).empty());
    // Rejected: the rejection time closes the text.
    db::DateTime{now - 7200}.ToCivil(y, mo, d, h, mi, sc);
    char rejected[40];
    std::snprintf(rejected, sizeof rejected, "%02d:%02d:%02d %02d.%02d.%04d ", h, mi, sc, d, mo, y);
    EXPECT_EQ(pass(0, now - 7200, 0),
              std::vector<std::string>{"PHOT MSG=\"ваше фото отклонено " + std::string(rejected) +
                                       "\" DATEPHOTOACCEPT=\"\" NPT=\"24\""});
    // No photo at all: on every pass.
    EXPECT_EQ(pass(0, 0, 0).size(), 1u);
    EXPECT_EQ(pass(0, 0, 0).size(), 1u);
    // Both dates, or no photo control: nothing.
    EXPECT_TRUE(pass(now - 100, now - 50, 0).empty());
    Step([](k_mobgate& s) {
        EditOrderTypes(s.Rules(), [](auto& types) {
            for (auto& t : types) t.PhotoNeedPhotoTime = 0;
        });
    });
    EXPECT_TRUE(pass(0, 0, 0).empty());
}

// The housekeeping pass reminds connected drivers while an order type has a photo warning
// time, at the reminder's own pace, and not at all without one; the no-GPS pass keeps its
// own setting.
TEST_P(DriverRequestsTest, TheHousekeepingPassRemindsConnectedDriversOfTheirPhoto) {
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    FreezeClock();
    const std::int64_t now = base.secs;
    auto photoTypes = [](int warning) {
        return [warning](k_mobgate& s) {
            EditOrderTypes(s.Rules(), [warning](auto& types) {
                for (auto& t : types) {
                    t.ClearZoneNoGPS = 0;
                    t.PhotoNeedPhotoTime = t.UniKey == 1 ? 24 : 0;
                    t.PhotoNeedWarningTime = t.UniKey == 1 ? warning : 0;
                    t.PhotoNeedWarningInterval = 600;
                }
            });
        };
    };
    Step([&](k_mobgate& s) {
        photoTypes(3600)(s);
        for (int key : {1, 2}) {
            s.Distribution().DriverByKey(key)->DateAcceptPhoto = now - 84600;  // accepted 23.5 hours ago: due
            s.Distribution().DriverByKey(key)->DateRejectPhoto = 0;
        }
    });
    auto pass = [&] {
        Step([](k_mobgate&) { mobgate::Protocol().Commands<mobgate::DriverUpkeep>().ProcessDriversNoGPS(); });
        return Starting(Sync(*ivanov), "PHOT").size();
    };
    EXPECT_EQ(pass(), 1u);
    EXPECT_EQ(pass(), 0u) << "within the interval after the reminder";
    Advance(601);
    EXPECT_EQ(pass(), 1u);
    Step([](k_mobgate& s) {
        EXPECT_EQ(s.Distribution().DriverByKey(2)->PhotoMsgTime, 0) << "petrov has no connection";
    });
    // Without a warning time the pass is off, however due the photo.
    Step(photoTypes(0));
    Advance(601);
    EXPECT_EQ(pass(), 0u);
    EXPECT_FALSE(Logged("JAVA: ProcessDriversNoGPS"));
}

// ---- passengers' offers ----

// The passenger side as the web server would be, recording what it is asked.
class RecordingPassengers : public mobgate::PassengerSide {
  public:
    std::vector<std::pair<int, std::string>> sent;
    std::vector<std::string> calls;
    int nextKey = 500;
    bool push = true;

    void SendToClientSockets(int webClient, const std::string& json) override {
        sent.emplace_back(webClient, json);
    }
    int InsertWebOrder(const mobgate::WebOffer& o) override {
        calls.push_back("insert " + std::to_string(o.webClient) + " " + o.FA + " " + o.GOV_NUMBER);
        return nextKey;
    }
    void AddWebOrder(const mobgate::WebOffer& o) override {
        calls.push_back("add " + std::to_string(o.WebOrderKey));
    }
    void SendOrdersToClient(int webClient) override {
        calls.push_back("orders " + std::to_string(webClient));
    }
    void SendOrderUpdate(const mobgate::WebOffer& o) override {
        calls.push_back("update " + std::to_string(o.WebOrderKey));
    }
    bool IsOrderPushClientType(int) const override { return push; }
};

TEST_P(DriverRequestsTest, PassengersOffersAndTheDriversAnswers) {
    RecordingPassengers web;
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);
    Step([&](k_mobgate& s) {
        s.SetPassengerSide(&web);
        s.Properties()->WEBDriverConfirmTimer = 30;
    });
    auto offer = [&](int client, int driver, int rate) {
        mobgate::WebOffer o;
        o.webClient = client;
        o.driverKey = driver;
        o.Rate = rate;
        o.StreetFrom = "Ленина \"ул.\" x=\"1";
        o.HouseFrom = "5\"";
        o.LatFrom = 55.75;
        o.LonFrom = 37.6;
        bool queued = false;
        Step([&](k_mobgate&) { queued = mobgate::Protocol().SendWebOrderOffer(o, 4); });
        return queued;
    };
    EXPECT_TRUE(offer(77, 1, 1));
    EXPECT_EQ(Sync(*ivanov),
              std::vector<std::string>{"PASC STREETFROM=\"Ленина ^ул.^ x=^1\" HOUSEFROM=\"5^\" CPK=\"77\" "
                                       "CR=\"4\" RATE=\"Городской\" LATF=\"55.750000\" "
                                       "LONF=\"37.600000\" WEBDCT=\"30\""});
    // The same passenger again, a driver offline or unknown: no line.
    EXPECT_FALSE(offer(77, 1, 1));
    EXPECT_FALSE(offer(78, 2, 1));
    EXPECT_FALSE(offer(78, 4242, 1));
    EXPECT_TRUE(offer(78, 1, 777));
    EXPECT_NE(Sync(*ivanov).at(0).find(" RATE=\"\" "), std::string::npos);
    EXPECT_TRUE(offer(79, 1, 1));
    Sync(*ivanov);

    // An answer for a passenger who never chose him reaches nobody.
    EXPECT_TRUE(Ask(*ivanov, "PASC CPK=\"55\" ret=\"OK\"").empty());
    EXPECT_TRUE(Ask(*ivanov, "PASC CPK=\"x';\" ret=\"NO\"").empty());
    EXPECT_TRUE(web.sent.empty());

    Ask(*ivanov, "PASC CPK=\"77\" ret=\"OK\"");
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0], (std::pair<int, std::string>{77, "{\"CMD\":\"ORDERDRIVER\",\"RES\":\"1\"}"}));
    EXPECT_EQ(web.calls,
              (std::vector<std::string>{"insert 77 Иванов А123ВС", "add 500", "orders 77", "update 500"}));

    Ask(*ivanov, "PASC CPK=\"78\" ret=\"NO\"");
    ASSERT_EQ(web.sent.size(), 2u);
    EXPECT_EQ(web.sent[1], (std::pair<int, std::string>{
                               78,
                               "{\"CMD\":\"ORDERDRIVER\",\"RES\":\"0\",\"RESSTR\":\"Водитель отказался от "
                               "заказа.Выберите другого.\",\"DRIVER\":\"1\"}"}));
    // An order the web side could not write: the offer is gone all the same.
    web.calls.clear();
    web.nextKey = 0;
    Ask(*ivanov, "PASC CPK=\"79\" ret=\"OK\"");
    EXPECT_EQ(web.calls, std::vector<std::string>{"insert 79 Иванов А123ВС"});
    Step([](k_mobgate& s) { EXPECT_TRUE(s.Distribution().DriverByKey(1)->WebOffers.empty()); });
    EXPECT_TRUE(Logged("JAVA: PASC DRIVER=1 RET=OK"));
    // Offers switched off.
    Step([](k_mobgate& s) { s.Properties()->WEBDriverConfirmTimer = 0; });
    EXPECT_FALSE(offer(80, 1, 1));
    Step([](k_mobgate& s) { s.SetPassengerSide(nullptr); });
}

// A passenger's offer the driver lets time out is refused to the passenger once.
TEST_P(DriverRequestsTest, AnUnansweredOfferTimesOut) {
    RecordingPassengers web;
    auto ivanov = LoggedIn("ivanov", "1111");
    FreezeClock();
    Step([&](k_mobgate& s) {
        s.SetPassengerSide(&web);
        s.Properties()->WEBDriverConfirmTimer = 30;
        mobgate::WebOffer o;
        o.webClient = 77;
        o.driverKey = 1;
        EXPECT_TRUE(mobgate::Protocol().SendWebOrderOffer(o, 5));
        s.CheckOrderDriverTimeouts();
    });
    EXPECT_TRUE(web.sent.empty());
    Advance(31);
    Step([](k_mobgate& s) {
        s.CheckOrderDriverTimeouts();
        s.CheckOrderDriverTimeouts();
    });
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].second,
              "{\"CMD\":\"ORDERDRIVER\",\"RES\":\"0\",\"RESSTR\":\"Водитель не подтвердил заказ.Выберите "
              "другого.\","
              "\"DRIVER\":\"1\"}");
    Step([](k_mobgate& s) { s.SetPassengerSide(nullptr); });
}

INSTANTIATE_TEST_SUITE_P(Backends, DriverRequestsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
