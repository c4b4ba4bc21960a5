// The road of an order through the drivers' server, through the port and the database on
// both backends: an order in distribution offered to the first drivers of the zone's
// queue, taken by one, followed through its states to the closing price, and what the
// other drivers are told on the way.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/order_locks.h"
#include "mobgate/tests/server_fixture.h"

namespace fs = std::filesystem;
using namespace dorvik;
using db::Value;

namespace {

using Client = test::LineClient;
using mobgate::testing::WaitUntil;

// The first line that starts with the prefix; the lines before it are skipped.
std::string LineStarting(Client& c, const std::string& prefix, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        std::string l = c.ReadLine(200);
        if (l.rfind(prefix, 0) == 0)
            return l;
    }
    return "";
}

// The first line that starts with the prefix and holds the text; the lines before it are skipped.
std::string LineWith(Client& c, const std::string& prefix, const std::string& text, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        std::string l = c.ReadLine(200);
        if (l.rfind(prefix, 0) == 0 && l.find(text) != std::string::npos)
            return l;
    }
    return "";
}

class OrderRoadTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            // Three working drivers of type 1 with a car, at zone 1 in queue order.
            conn->exec("UPDATE DRIVERS SET Car = 1, DateUpdate = NULL");
            conn->exec("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
            conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 1 WHERE Driver = 1");
            conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 2 WHERE Driver = 2");
            conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 3 WHERE Driver = 5");
            conn->exec("DELETE FROM ZakazTypeJava");
            conn->exec(
                "INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, "
                "JNewRepeat, "
                "JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty) VALUES (1, 1, 2, 2, 20, "
                "1, 40, 1, 1, 0)");
            conn->exec("DELETE FROM base");
            conn->exec("UPDATE Rates SET JMinPrice = 200 WHERE UniKey = 1");
            conn->exec(
                "UPDATE PROPERTIES SET JShowNewZone = 0, JShowAddressFrom = 1, JShowNewClearing = 0, "
                "JShowNewPredv = 0, "
                "JShowNewComment = 0, JShowNewRateName = 0, JShowNewLPSrc = 0, JShowPrice = 1, "
                "JShowNewZoneTo = 0, "
                "JShowDiscount = 0, JShowPrevZakaz = 1, JNewZakazSend = 0, JClientMainWindow = 0, "
                "JDistribution = 0, "
                "JWaitNewSend = 0, JFreeZakaz = 1, JAutoMsgGetDrv = 0, JToEndQueue = 0, JParkType = 0, "
                "JShowQueueNum = 0, JPredvZakaz = 0, JFreeShowAddressFrom = 0, JFreeShowPrice = 0, "
                "JShowCarsCount = 0, "
                "JToEndQueueMissed = 0, JOtkazOtZakaza = 0");
            BeforeStart();
        });
    }
    // What a test adds to the database before the server first reads it.
    virtual void BeforeStart() {}
    void Configure(mobgate::IniSettings& s) override { s.AdvancedLog = 2; }

    void Refresh() {
        // The writes queued before must be in the database before it is read again.
        Written();
        Step([](mobgate::k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    }
    void Tick() {
        Step([](mobgate::k_mobgate& s) { s.Distribution().ProcessTaskZakazQueue(); });
    }
    void InsertOrder(int key, int state) {
        conn->exec(
            "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, StreetTo, "
            "HouseTo, "
            "Price, Rate, FullTrace) VALUES (?, ?, 1, 1, 'Ленина ул.', '5', 'Садовая ул.', '7', 300, 1, "
            "'Ленина ул. 5 - Садовая ул. 7')",
            {Value(key), Value(state)});
    }

    void SetCircles(const std::string& rows) {
        conn->exec("DELETE FROM ZakazTypeJava");
        conn->execScript(rows);
        Step([](mobgate::k_mobgate& s) { s.Rules().LoadCircles(); });
    }
    std::vector<std::string> Drain(Client& c, int ms = 300) {
        std::vector<std::string> lines;
        for (std::string l = c.ReadLine(ms); !l.empty(); l = c.ReadLine(ms)) lines.push_back(l);
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_P(OrderRoadTest, AnOfferedOrderIsTakenDrivenAndClosed) {
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("petrov", "2222");
    auto third = LoggedIn("smirnov", "5555");
    StatusRefresh();
    InsertOrder(1, 14);
    Refresh();
    Tick();

    const std::string newz =
        "NEWZ ORDER=\"1\" StreetFrom=\"Ленина ул. 5\" hourpay=\"0\" StreetTo=\"Садовая ул. 7\" Price=\"300\" "
        "TS=\"20\" CC=\"0\" CFT=\"0\"";
    EXPECT_EQ(LineStarting(*first, "NEWZ"), newz);
    EXPECT_EQ(LineStarting(*second, "NEWZ"), newz);
    for (std::string l = third->ReadLine(400); !l.empty(); l = third->ReadLine(400))
        EXPECT_NE(l.rfind("NEWZ", 0), 0u) << "only the first two of the queue are offered";

    first->Line("NEWZ KEY=\"1\" ret=\"OK\"");
    EXPECT_EQ(LineStarting(*first, "NEWR"), "NEWR ret=\"OK\"");
    const std::string infz = LineStarting(*first, "INFZ");
    EXPECT_NE(infz.find(" ZakazState=\"13\""), std::string::npos) << infz;
    EXPECT_NE(infz.find(" UniKey=\"1\""), std::string::npos) << infz;
    EXPECT_EQ(LineStarting(*second, "REJE"), "REJE ORDER=\"1\"");
    EXPECT_EQ(LineStarting(*third, "REJE"), "REJE ORDER=\"1\"");
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1"), 13);
    EXPECT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ActiveZakaz FROM DriversPlace WHERE Driver = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1"), 0);

    // The next refresh finds the database agreeing with what the server did.
    Refresh();
    Step([](mobgate::k_mobgate& s) {
        ASSERT_NE(s.Distribution().Orders().Find(1), nullptr);
        EXPECT_EQ(s.Distribution().Orders().Find(1)->Driver, 1);
    });

    // The trip: each state with a mobile key is confirmed.
    for (const char* state : {"3", "8"}) {
        first->Line(std::string("SETS KEY=\"1\" ZakazPlace=\"") + state + "\" MK=\"m" + state + "\"");
        EXPECT_EQ(LineStarting(*first, "CONF"), std::string("CONF MK=\"m") + state + "\"");
        EXPECT_TRUE(WaitUntil(
            [&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == std::stoi(state); }));
    }
    // A price under the tariff's minimum is raised to it.
    first->Line("SETP Price=\"150,5\" MK=\"p1\"");
    EXPECT_EQ(LineStarting(*first, "CONF"), "CONF MK=\"p1\"");
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 100; }));
    EXPECT_EQ(Scalar("SELECT Price FROM base WHERE UniKey = 1"), 200);

    Refresh();
    EXPECT_EQ(LineStarting(*first, "INFZ"), "INFZ ZakazState=\"100\"");
    const std::string infp = LineStarting(*first, "INFP");
    EXPECT_NE(infp.find("PrevPrice=\"200"), std::string::npos) << infp;
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1") == 1; }));
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().Orders().size(), 0u); });
}

constexpr const char* kCircleColumns =
    "INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, "
    "JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty, isDriverAutoAssign) VALUES ";

TEST_P(OrderRoadTest, TimeoutsPassTheOrderOnAndTheLastCircleGivesItBack) {
    conn->exec("UPDATE DriversPlace SET Zone = 2 WHERE Driver = 2");
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    FreezeClock();
    // The pickup zone's drivers for 10 s, then any driver for 10 s, then back to the operators.
    SetCircles(std::string(kCircleColumns) + "(1, 1, 2, 1, 10, 1, 10, 0, 1, 0, 0);" + kCircleColumns +
               "(1, 2, 1, 1, 10, 1, 10, 1, 1, 1, 0);");
    InsertOrder(1, 14);
    Refresh();
    Tick();
    EXPECT_EQ(LineStarting(*a, "NEWZ").substr(0, 15), "NEWZ ORDER=\"1\" ");
    EXPECT_FALSE(Has(Drain(*b), "NEWZ")) << "the first circle keeps to the pickup zone";

    Advance(5);
    Tick();
    EXPECT_FALSE(Has(Drain(*a), "REJE")) << "the offer still runs";
    Advance(5);
    Tick();  // the first circle is over: the offer is taken back
    EXPECT_EQ(LineStarting(*a, "REJE"), "REJE ORDER=\"1\"");
    Advance(1);
    Tick();  // the second circle offers the order to a driver not asked before
    EXPECT_EQ(LineStarting(*b, "NEWZ").substr(0, 15), "NEWZ ORDER=\"1\" ");
    EXPECT_FALSE(Has(Drain(*a), "NEWZ"));

    Drain(*b);
    Advance(10);
    Tick();  // the last circle is over: the order goes back to the search, shown as free
    // The circle's time-up withdrawal, then the end of the distribution's, both with the free
    // mark: this circle gives the order back to the search. Told twice in one tick, it still
    // waits unsent the second time and is sent once.
    EXPECT_EQ(LineStarting(*b, "REJE"), "REJE ORDER=\"1\" isFOND=\"1\"");
    EXPECT_EQ(LineWith(*a, "REJE", "isFOND"), "REJE ORDER=\"1\" isFOND=\"1\"");
    EXPECT_FALSE(Has(Drain(*b), "REJE"));
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 1; }));
    Drain(*a);
    Advance(1);
    Tick();
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().Orders().Find(1)->ZAKAZPLACE, 1); });
    EXPECT_FALSE(Has(Drain(*a), "REJE")) << "the end of the distribution is told once";
}

TEST_P(OrderRoadTest, AutoAssignmentGivesTheOrderToTheFirstDriver) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    SetCircles(std::string(kCircleColumns) + "(1, 1, 2, 2, 10, 1, 10, 0, 1, 0, 1);");
    InsertOrder(1, 14);
    Refresh();
    Tick();
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1"), 13);
    EXPECT_FALSE(Has(Drain(*a), "NEWZ"));
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(
        LineStarting(*a, "MSGS").rfind("MSGS Message=\"Вам автоматически назначен заказ: Ленина ул. 5", 0),
        0u);
    Refresh();
    EXPECT_NE(LineStarting(*a, "INFZ").find(" ZakazState=\"13\""), std::string::npos);
    EXPECT_FALSE(Has(Drain(*b), "NEWZ"));
}

TEST_P(OrderRoadTest, OperatorChangesReachTheDriversConcerned) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    auto c = LoggedIn("smirnov", "5555");
    StatusRefresh();
    Refresh();  // the orders as the server found them at its start
    InsertOrder(1, 13);
    Sql("UPDATE base SET Driver = 1 WHERE UniKey = 1");
    Refresh();  // assigned by the operator: the driver holds it, the others are told
    EXPECT_NE(LineStarting(*a, "INFZ").find(" ZakazState=\"13\""), std::string::npos);
    EXPECT_EQ(LineStarting(*b, "REJE"), "REJE ORDER=\"1\"");
    EXPECT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ActiveZakaz FROM DriversPlace WHERE Driver = 1") == 1; }));

    Sql("UPDATE base SET Driver = 2 WHERE UniKey = 1");
    Refresh();  // changed to another driver
    EXPECT_FALSE(LineWith(*b, "INFZ", " ZakazState=\"13\"").empty());
    EXPECT_EQ(LineStarting(*a, "INFZ"), "INFZ ZakazState=\"100\"");
    EXPECT_EQ(LineStarting(*c, "REJE"), "REJE ORDER=\"1\"");
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "NEWR"), "NEWR ret=\"Вам назначен заказ: Ленина ул.\"");

    Sql("UPDATE base SET Driver = NULL WHERE UniKey = 1");
    Refresh();  // removed: the former driver is told by a message
    EXPECT_EQ(LineStarting(*b, "INFZ"), "INFZ ZakazState=\"100\"");
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "NEWR"), "NEWR ret=\"С вас снят заказ: Ленина ул. 5 - Садовая ул. 7\"");

    Sql("UPDATE base SET Driver = 2, ZAKAZPLACE = 13 WHERE UniKey = 1");
    Refresh();
    EXPECT_FALSE(LineWith(*b, "INFZ", " ZakazState=\"13\"").empty());
    Drain(*b);
    // Locked by an operator: nothing of the row reaches the drivers.
    ASSERT_TRUE(test::LockOrder(*conn, 1, 1));
    Sql("UPDATE base SET StreetFrom = 'Другая', FullTrace = 'x' WHERE UniKey = 1");
    Refresh();
    EXPECT_FALSE(Has(Drain(*b), "INFZ"));
    Sql("UPDATE base SET LOCKBAS = 0, ZAKAZPLACE = 100 WHERE UniKey = 1");
    Refresh();  // closed: the driver is released and shown his previous order
    EXPECT_EQ(LineStarting(*b, "INFZ"), "INFZ ZakazState=\"100\"");
    EXPECT_EQ(LineStarting(*b, "INFP").rfind("INFP FullTrace=\"x\"", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 2") == 1; }));
}

TEST_P(OrderRoadTest, OfferAnswersAndTheirEdges) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    auto c = LoggedIn("smirnov", "5555");
    StatusRefresh();
    InsertOrder(1, 14);
    Refresh();
    Tick();
    ASSERT_FALSE(LineStarting(*a, "NEWZ").empty());
    ASSERT_FALSE(LineStarting(*b, "NEWZ").empty());
    // An answer for another offer changes nothing; "ok" in lower case refuses.
    a->Line("NEWZ KEY=\"99\" ret=\"OK\"");
    b->Line("NEWZ KEY=\"1\" ret=\"ok\"");
    Sync(*a);
    Sync(*b);
    EXPECT_FALSE(Has(Drain(*a), "NEWR"));
    EXPECT_FALSE(Has(Drain(*b), "NEWR"));
    Step([](mobgate::k_mobgate& s) {
        EXPECT_EQ(s.Distribution().Orders().Find(1)->Driver, 0);
        EXPECT_EQ(s.Distribution().DriverByKey(1)->OfferedZakaz, 1);
        EXPECT_EQ(s.Distribution().DriverByKey(2)->OfferedZakaz, 0);
    });
    // Two drivers accept one order: the first takes it, the second is not answered.
    a->Line("NEWZ ret=\"OK\"");
    EXPECT_EQ(LineStarting(*a, "NEWR"), "NEWR ret=\"OK\"");
    Step([](mobgate::k_mobgate& s) { s.Distribution().DriverByKey(5)->OfferedZakaz = 1; });
    c->Line("NEWZ KEY=\"1\" ret=\"OK\"");
    Sync(*c);
    EXPECT_FALSE(Has(Drain(*c), "NEWR"));
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().Orders().Find(1)->Driver, 1); });
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 1; }));

    // Bad input keeps the caches whole.
    for (const char* line :
         {"SETS KEY=\"abc\" ZakazPlace=\"x\"", "SETP Price=\"много\"", "ZAAZ ZakazUniKey=\"-\"",
          "FREZ ZakazUniKey=\"\"", "SETT TIME=\"\" KEY=\"9999999999999\"", "NEWZ"})
        b->Line(line);
    b->Line("NOOP K=\"alive\"");
    EXPECT_EQ(LineStarting(*b, "NOOP"), "NOOP K=\"alive\"");
    Step([](mobgate::k_mobgate& s) {
        ASSERT_NE(s.Distribution().Orders().Find(1), nullptr);
        EXPECT_EQ(s.Distribution().Orders().Find(1)->Driver, 1);
        EXPECT_EQ(s.Distribution().Orders().size(), 1u);
    });
}

TEST_P(OrderRoadTest, TakingOrdersFromListsIsRefusedWithTheReason) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    InsertOrder(1, 1);   // searching
    InsertOrder(2, 11);  // on its timer
    InsertOrder(3, 1);
    ASSERT_TRUE(test::LockOrder(*conn, 3, 1));
    Refresh();
    // b takes order 1 from the free list; a holds nothing yet.
    b->Line("FREZ ZakazUniKey=\"1\"");
    EXPECT_NE(LineStarting(*b, "INFZ").find(" UniKey=\"1\""), std::string::npos);
    Drain(*a);
    // The answers are message lines: the reply form is kept for the few the rules name.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"FREZ ZakazUniKey=\"1\"", "MSGS Message=\"Заказ уже взял водитель \""},
        {"FREZ ZakazUniKey=\"2\"", "MSGS Message=\"Заказ снят с распределения\""},
        {"FREZ ZakazUniKey=\"3\"",
         "MSGS Message=\"Вы не можете получать заказы. заказ редактируется оператором\""},
        {"ZAAZ ZakazUniKey=\"1\"", "MSGS Message=\"Заказ уже взял водитель \""},
        {"ZAAZ ZakazUniKey=\"0\"", "INFZ ZakazState=\"100\""},
    };
    for (const auto& c : cases) {
        a->Line(c.line);
        EXPECT_EQ(a->ReadLine(), c.answer) << c.line;
    }
    EXPECT_TRUE(a->Quiet());
    // Pre-orders are reserved up to the type's limit; the refusal names how many he holds.
    Sql("UPDATE ZAKAZ_TYPE SET LimitPredv = 1 WHERE UniKey = 1");
    Step([](mobgate::k_mobgate& s) { s.Rules().LoadOrderTypes(); });
    InsertOrder(4, 11);
    InsertOrder(5, 11);
    InsertOrder(6, 1);
    Sql("UPDATE base SET isPredv = 1 WHERE UniKey IN (4, 5, 6)");
    Refresh();
    Drain(*a);
    struct Reserve {
        const char* line;
        const char* answer;
    } reserves[] = {
        {"ZPPZ ZakazUniKey=\"1\"", "MSGS Message=\"Заказ уже взял водитель \""},
        {"ZPPZ ZakazUniKey=\"6\"", "NEWR ret=\"Заказ снят с распределения\""},
        {"ZPPZ ZakazUniKey=\"4\"", "MSGS Message=\"Предварительный заказ Ленина ул.. закреплён за вами\""},
        {"ZPPZ ZakazUniKey=\"5\"",
         "MSGS Message=\"Вы не можете получать заказы. превышен лимит предварительных заказов(1)\""},
    };
    for (const auto& r : reserves) {
        a->Line(r.line);
        EXPECT_EQ(a->ReadLine(), r.answer) << r.line;
    }
    EXPECT_TRUE(a->Quiet());
    // The day log names every answer a message, as it goes out.
    EXPECT_EQ(
        Occurrences(LogText(), "JAVA: MSGS DRIVER=1 Предварительный заказ Ленина ул.. закреплён за вами"),
        1u);
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 4") == 1; }));
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 4"), 11) << "a reservation keeps its state";

    // A refusal for another order leaves the order a driver holds with him.
    b->Line("ZAAZ ZakazUniKey=\"3\"");
    EXPECT_EQ(LineStarting(*b, "MSGS"), "MSGS Message=\"Заказ уже взял водитель \"");
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().DriverByKey(2)->ActiveZakaz, 1); });
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 2; }));
}

// An operator's open card holds off every way a driver gets the order, whether the server
// first read the order locked or saw the lock later; nothing of the order changes. A lock
// whose program is gone holds nothing off.
TEST_P(OrderRoadTest, AnOrderAnOperatorHasOpenIsNeitherTakenNorOffered) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    auto c = LoggedIn("smirnov", "5555");
    StatusRefresh();
    InsertOrder(1, 1);  // in the free list
    InsertOrder(2, 11);
    Sql("UPDATE base SET isPredv = 1 WHERE UniKey = 2");  // a pre-order to reserve
    InsertOrder(4, 13);
    InsertOrder(7, 13);
    Sql("UPDATE base SET Driver = 2 WHERE UniKey IN (4, 7)");  // b's: 4 his current one
    InsertOrder(3, 14);
    Refresh();
    Tick();
    EXPECT_FALSE(LineWith(*a, "NEWZ", "ORDER=\"3\"").empty()) << "offered before the operator opens it";
    for (Client* d : {b.get(), c.get()}) Drain(*d);
    // The operator opens four of them; a fifth order is locked before the server ever reads it.
    for (int key : {1, 2, 3, 7}) ASSERT_TRUE(test::LockOrder(*conn, key, 1)) << key;
    InsertOrder(5, 14);
    ASSERT_TRUE(test::LockOrder(*conn, 5, 1));
    Refresh();
    Tick();
    for (Client* d : {a.get(), b.get(), c.get()}) EXPECT_FALSE(Has(Drain(*d), "NEWZ")) << "nothing offered";
    EXPECT_EQ(Occurrences(LogText(), "DATABASE: blocked by operator OK=3"), 1u);

    const std::string edit = "Вы не можете получать заказы. заказ редактируется оператором";
    struct Case {
        Client* driver;
        const char* line;
        std::string answer;
    } cases[] = {
        {a.get(), "FREZ ZakazUniKey=\"1\"", "MSGS Message=\"" + edit + "\""},
        {a.get(), "ZPPZ ZakazUniKey=\"2\"", "MSGS Message=\"" + edit + "\""},
        {a.get(), "NEWZ KEY=\"3\" ret=\"OK\"", "NEWR ret=\"" + edit + "\""},
        {b.get(), "ZAAZ ZakazUniKey=\"7\"", "MSGS Message=\"" + edit + "\""},
    };
    for (const Case& k : cases) {
        k.driver->Line(k.line);
        EXPECT_EQ(k.driver->ReadLine(), k.answer) << k.line;
        EXPECT_FALSE(Has(Sync(*k.driver), "INFZ")) << k.line;
    }
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM base WHERE Driver IS NULL AND UniKey IN (1, 2, 3, 5)"), 4);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM base WHERE (UniKey, ZAKAZPLACE) IN ((1, 1), (2, 11), (3, 14), (5, 14))"),
        4)
        << "no state moved";
    Step([](mobgate::k_mobgate& s) {
        for (int key : {1, 2, 3, 5}) EXPECT_EQ(s.Distribution().Orders().Find(key)->Driver, 0) << key;
        EXPECT_EQ(s.Distribution().DriverByKey(1)->ActiveZakaz, 0);
        EXPECT_EQ(s.Distribution().DriverByKey(1)->OfferedZakaz, 0);
        EXPECT_EQ(s.Distribution().DriverByKey(2)->ActiveZakaz, 4);
    });

    // Released (order 3 is gone meanwhile): the order first read locked is offered, the
    // takes go through and record the call sign.
    Sql("DELETE FROM base WHERE UniKey = 3");
    Sql("UPDATE base SET LOCKBAS = 0, LockUser = NULL, LockSession = NULL");
    Refresh();
    a->Line("FREZ ZakazUniKey=\"1\"");
    EXPECT_FALSE(LineWith(*a, "INFZ", " UniKey=\"1\"").empty());
    b->Line("ZAAZ ZakazUniKey=\"7\"");
    EXPECT_FALSE(LineWith(*b, "INFZ", " UniKey=\"7\"").empty());
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT TAXINUM FROM base WHERE UniKey = 1"),
              Scalar("SELECT TaxiNum FROM DRIVERS WHERE UniKey = 1"));
    Tick();
    EXPECT_FALSE(LineWith(*c, "NEWZ", "ORDER=\"5\"").empty());

    // A program killed with the card open leaves a mark that holds nothing off.
    InsertOrder(6, 1);
    test::LockOrderInAProgramThatEnds(database->def(), 6, 1);
    ASSERT_TRUE(WaitUntil([&] {
        Refresh();
        bool free = false;
        Step([&](mobgate::k_mobgate& s) {
            free = s.Distribution().Orders().Find(6) && s.Distribution().Orders().Find(6)->LOCKBAS == 0;
        });
        return free;
    }));
    c->Line("FREZ ZakazUniKey=\"6\"");
    EXPECT_FALSE(LineWith(*c, "INFZ", " UniKey=\"6\"").empty());
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 6") == 5; }));
    EXPECT_EQ(Scalar("SELECT TAXINUM FROM base WHERE UniKey = 6"),
              Scalar("SELECT TaxiNum FROM DRIVERS WHERE UniKey = 5"));
}

TEST_P(OrderRoadTest, DriversChangeOnlyTheirOwnOrders) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    InsertOrder(1, 13);
    Sql("UPDATE base SET Driver = 1 WHERE UniKey = 1");
    Refresh();
    ASSERT_FALSE(LineStarting(*a, "INFZ").empty());
    // b names a's order: confirmed, as the application expects, but nothing changes.
    b->Line("SETS KEY=\"1\" ZakazPlace=\"100\" MK=\"k1\"");
    EXPECT_EQ(LineStarting(*b, "CONF"), "CONF MK=\"k1\"");
    b->Line("SETP KEY=\"1\" Price=\"10\" MK=\"k2\"");
    EXPECT_EQ(LineStarting(*b, "CONF"), "CONF MK=\"k2\"");
    ASSERT_TRUE(WaitUntil([] { return sk::Sql().QueueCount() == 0; }));
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1"), 13);
    EXPECT_EQ(Scalar("SELECT Price FROM base WHERE UniKey = 1"), 300);
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().Orders().Find(1)->ZAKAZPLACE, 13); });
    // The holder's own state is taken.
    a->Line("SETS ZakazPlace=\"3\" MK=\"k3\"");
    EXPECT_EQ(LineStarting(*a, "CONF"), "CONF MK=\"k3\"");
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 3; }));
}

TEST_P(OrderRoadTest, QueuesAndZones) {
    conn->exec("UPDATE ZAKAZ_TYPE SET LimitValue = 1 WHERE UniKey = 1");
    conn->exec("UPDATE PROPERTIES SET JDistributionLimitStr = 'Свободно %FREE из %LIMIT (%ALL), %TC'");
    conn->exec("UPDATE DriversPlace SET Zone = 2, Queue = 1 WHERE Driver = 2");
    Step([](mobgate::k_mobgate& s) {
        GetServerPropertiesFromDataBase(*s.Properties());
        s.Rules().LoadOrderTypes();
    });
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    Drain(*a);
    Drain(*b);
    // Zone 1 holds its one free car of the type: a move there is refused with the template filled.
    b->Line("SETZ Zone=\"1\"");
    Sync(*b);
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "MSGS"), "MSGS Message=\"Свободно 1 из 1 (1), Легковой\"");
    EXPECT_EQ(Scalar("SELECT Zone FROM DriversPlace WHERE Driver = 2"), 2);
    // Zone 3 is free: the move is written and shows with the next refresh.
    b->Line("SETZ Zone=\"3\"");
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT Zone FROM DriversPlace WHERE Driver = 2") == 3; }));
    a->Line("INFO");
    EXPECT_EQ(LineStarting(*a, "INFO").rfind("INFO FA=\"Иванов\" IM=\"Иван\" OT=\"Иванович\"", 0), 0u);
    EXPECT_EQ(a->ReadLine(), "QUEU isFree=\"1\" rating=\"90\"");
    a->Line("ZONP Zone=\"1\"");
    EXPECT_EQ(LineStarting(*a, "ZONP"), "ZONP TAXINUM=\"101;\"");
}

TEST_P(OrderRoadTest, ADriverWhoLosesHisSessionIsOffline) {
    auto a = LoggedIn("ivanov", "1111");
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 1") == 1; }));
    a->Line("AUTH JLogin=\"\" JPassword=\"\"");
    EXPECT_EQ(a->ReadLine(), "AUTH ret=\"Неверный логин или пароль\"");
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 1") == 0; }));
    // Another driver logging in on a connection takes the first one's session from it.
    auto b = LoggedIn("petrov", "2222");
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 2") == 1; }));
    b->Line("AUTH JLogin=\"smirnov\" JPassword=\"5555\"");
    EXPECT_EQ(b->ReadLine(), "AUTH ret=\"OK\"");
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 2") == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 5") == 1; }));
}

TEST_P(OrderRoadTest, TheDriversOwnOrdersAndTheirExitTypes) {
    Sql("INSERT INTO Rate_ZakazExitType_Link (Rate, ZakazExitType) VALUES (1, 3)");
    Sql("INSERT INTO Rate_ZakazExitType_Link (Rate, ZakazExitType) VALUES (1, 2)");
    Sql("UPDATE ZakazExit SET ZakazExitName = 'Не \"найдена\" машина' WHERE UniKey = 3");
    Step([](mobgate::k_mobgate& s) { s.Lists()->GetOrderExitTypeListFromDatabase(); });
    auto a = LoggedIn("ivanov", "1111");
    InsertOrder(1, 13);
    InsertOrder(2, 11);
    Sql("UPDATE base SET Driver = 1");
    Sql("UPDATE base SET isPredv = 1, PREDV_DATETIME = '2099-03-01 10:00:00', PREDV = '2099-03-01 09:40:00', "
        "StreetFrom = 'Садовая; \"2\"' WHERE UniKey = 2");
    Refresh();
    Drain(*a);
    a->Line("ZAAA");
    const std::string zaaa = LineStarting(*a, "ZAAA");
    EXPECT_EQ(
        zaaa,
        "ZAAA ZakazUniKey=\"1;2;\" StreetFrom=\"Ленина ул. 5;Садовая '2' 5 на 01.03.99 10:00 распределение "
        "01.03.99 09:40;\" Geo=\"1;1;\" DateIn=\";;\" TaxiName=\";;\" \u0421\u0421=\"0;0;\" "
        "\u0421FT=\"0;0;\" "
        "TNC=\"0;0;\" RateName=\"Городской;Городской;\" ISPREDV=\"0;1;\" DISC=\"0;0;\"");
    // The colour keys are Cyrillic on the wire.
    EXPECT_NE(zaaa.find("\xD0\xA1\xD0\xA1=\""), std::string::npos);
    EXPECT_NE(zaaa.find("\xD0\xA1"
                        "FT=\""),
              std::string::npos);
    a->Line("SOET");
    EXPECT_EQ(LineStarting(*a, "SOET"),
              "SOET COUNT=\"2\" OETK=\"2;3;\" OETN=\"Отказ клиента;Не ^найдена^ машина;\"");
    a->Line("ZAAZ ZakazUniKey=\"0\"");
    EXPECT_EQ(LineStarting(*a, "INFZ"), "INFZ ZakazState=\"100\"");
    a->Line("SOET");
    EXPECT_EQ(LineStarting(*a, "SOET"), "SOET COUNT=\"0\"");
}

TEST_P(OrderRoadTest, ADuePreOrderGoesToDistributionAndAReservationWaitsForItsDriver) {
    Sql("UPDATE PROPERTIES SET JPredvZakaz = 1");
    Sql("UPDATE Rates SET isPredvWaitConfirm = 1, PredvWaitConfirm = 60 WHERE UniKey = 1");
    Step([](mobgate::k_mobgate& s) {
        GetServerPropertiesFromDataBase(*s.Properties());
        s.Rules().LoadRates();
    });
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    FreezeClock();
    const Value due(db::DateTime{base.secs - 10});
    InsertOrder(1, 11);
    InsertOrder(2, 11);
    conn->exec("UPDATE base SET isPredv = 1, PREDV = ?, PREDV_DATETIME = ? WHERE UniKey IN (1, 2)",
               {due, Value(db::DateTime{base.secs + 1200})});
    Sql("UPDATE base SET Driver = 2 WHERE UniKey = 2");
    Refresh();
    // Without a driver: into distribution, in the database as in the cache.
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 14; }));
    Tick();
    EXPECT_EQ(LineStarting(*a, "NEWZ").substr(0, 15), "NEWZ ORDER=\"1\" ");
    // With a driver: reminded once, asked to confirm on every refresh until he answers.
    EXPECT_EQ(LineStarting(*b, "PREI"), "PREI KEY=\"2\" TIMER=\"60\"");
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "NEWR")
                  .rfind("NEWR ret=\"Напоминание о предварительном заказе: Ленина ул. начало", 0),
              0u);
    Refresh();
    EXPECT_EQ(LineStarting(*b, "PREI"), "PREI KEY=\"2\" TIMER=\"60\"");
    // Not confirmed in time: he loses it and is asked nothing more.
    Advance(61);
    Refresh();
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 2") == -1; }));
    EXPECT_FALSE(Has(Drain(*b), "PREI"));
}

TEST_P(OrderRoadTest, AnOfflineDriverGetsTheClosingMessageWhenHeComesBack) {
    InsertOrder(1, 8);
    Sql("UPDATE base SET Driver = 2 WHERE UniKey = 1");
    Refresh();
    Sql("UPDATE base SET ZAKAZPLACE = 100 WHERE UniKey = 1");
    Refresh();
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });  // nobody to send it to yet
    auto b = LoggedIn("petrov", "2222");
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "NEWR"), "NEWR ret=\"Заказ закрыт: Ленина ул. 5 - Садовая ул. 7\"");
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.QueuedDriverMessages(), 0u); });
}

TEST_P(OrderRoadTest, OfficeMessagesWaitForTheirDriverAndAreMarkedSent) {
    Sql("DELETE FROM DriverMessages");  // the demo's own messages of today
    auto a = LoggedIn("ivanov", "1111");
    Sql("INSERT INTO DriverMessages (Driver, Message, DateCreate) VALUES (1, 'Зайдите в \"офис\"', "
        "'2026-02-03 04:05:06')");
    Sql("INSERT INTO DriverMessages (Driver, Message) VALUES (2, NULL)");
    Step([](mobgate::k_mobgate& s) { EXPECT_TRUE(s.ProcessDriverMessage()); });
    EXPECT_EQ(LineStarting(*a, "MSGS"),
              "MSGS Message=\"Зайдите в 'офис'\" isManual=\"1\" DATE=\"03.02.26 04:05:06\"");
    EXPECT_TRUE(
        WaitUntil([&] { return Scalar("SELECT COUNT(*) FROM DriverMessages WHERE isSend = 1") == 1; }));
    // The second waits for its driver, read again on every pass but queued once.
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    auto b = LoggedIn("petrov", "2222");
    Step([](mobgate::k_mobgate& s) { s.ProcessDriverMessage(); });
    EXPECT_EQ(LineStarting(*b, "MSGS"), "MSGS Message=\"---\" isManual=\"1\"");
    EXPECT_FALSE(Has(Drain(*b), "MSGS"));
    EXPECT_TRUE(
        WaitUntil([&] { return Scalar("SELECT COUNT(*) FROM DriverMessages WHERE isSend = 0") == 0; }));
}

TEST_P(OrderRoadTest, AListWindowGetsFreeOrderLinesAndTheTraceTagsWhoWasLeftOut) {
    Sql("UPDATE PROPERTIES SET JClientMainWindow = 1");
    Sql("UPDATE DriversPlace SET Zone = 2 WHERE Driver = 5");
    Step([](mobgate::k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    auto a = LoggedIn("ivanov", "1111");
    auto c = LoggedIn("smirnov", "5555");
    StatusRefresh();
    InsertOrder(1, 14);
    Refresh();
    Tick();
    EXPECT_EQ(LineStarting(*a, "SNDP").rfind("SNDP ZakazUniKey=\"1\" ", 0), 0u);
    EXPECT_FALSE(Has(Drain(*c), "SNDP"));
    bool tagged = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);)
            if (l.find("JAVA: REJECTED DRIVERS OK=1 RET={") != std::string::npos &&
                l.find("5:isOk;") != std::string::npos)
                tagged = true;
    }
    EXPECT_TRUE(tagged) << "a driver of another zone is named with his tag at AdvancedLog 2";
}

// PostgreSQL refuses a text longer than its column where SQLite keeps it: a driver's texts
// are cut to their columns between two characters, so the write lands on both, and the
// connection goes on serving.
TEST_P(OrderRoadTest, ADriversTextsLongerThanTheirColumnsAreCutAndTheWritesLand) {
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // His application writes UTF-8: the 64th character of the key is a two-byte one.
    const std::string version = repeat("в", 60);
    auto a = LoggedIn("ivanov", "1111", " ClientType=\"5\" Version=\"" + version + "\"");
    InsertOrder(1, 13);
    Sql("UPDATE base SET Driver = 1 WHERE UniKey = 1");
    Refresh();
    Drain(*a);
    const std::string mobileKey = std::string(63, 'k') + "ключ";
    a->Line("SETS KEY=\"1\" ZakazPlace=\"3\" MK=\"" + mobileKey + "\"");
    EXPECT_FALSE(LineStarting(*a, "CONF").empty());
    Written();
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1"), 3)
        << "the state the long key came with is lost";
    EXPECT_EQ(Text("SELECT MobileKey FROM base WHERE UniKey = 1"), std::string(63, 'k') + "к");
    EXPECT_EQ(Text("SELECT LastVersion FROM DriversPlace WHERE Driver = 1"), repeat("в", 50));
    // A key that fits is kept whole.
    a->Line("SETS KEY=\"1\" ZakazPlace=\"8\" MK=\"short\"");
    EXPECT_EQ(LineStarting(*a, "CONF"), "CONF MK=\"short\"");
    Written();
    EXPECT_EQ(Text("SELECT MobileKey FROM base WHERE UniKey = 1"), "short");
    a->Line("NOOP K=\"alive\"");
    EXPECT_EQ(LineStarting(*a, "NOOP"), "NOOP K=\"alive\"");
    EXPECT_EQ(LogText().find("value too long"), std::string::npos);
}

// With the circle's offers used up and no JExitEmpty, the order waits for the circle's end
// and is taken back from the free drivers on every tick; the drivers who held it are told
// once, as nobody holds it after the first time.
TEST_P(OrderRoadTest, UsedUpOffersAreTakenBackOnEveryTickUntilTheCircleEnds) {
    Sql("UPDATE PROPERTIES SET JAutoMsgTimeOut = 1");
    Step([](mobgate::k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    StatusRefresh();
    FreezeClock();
    // One offer of 10 s in a circle of 15 s: after the offer no whole one fits any more.
    SetCircles(std::string(kCircleColumns) + "(1, 1, 2, 1, 10, 1, 15, 1, 1, 0, 0);");
    InsertOrder(1, 14);
    Refresh();
    Tick();
    EXPECT_EQ(LineStarting(*a, "NEWZ").substr(0, 15), "NEWZ ORDER=\"1\" ");
    Drain(*a);
    Drain(*b);
    for (int second = 10; second < 15; ++second) {
        SCOPED_TRACE(second);
        Advance(second == 10 ? 10 : 1);
        Tick();
        const auto toA = Drain(*a);
        const auto toB = Drain(*b);
        EXPECT_EQ(std::count(toB.begin(), toB.end(), "REJE ORDER=\"1\""), 1);
        EXPECT_EQ(std::count(toA.begin(), toA.end(), "REJE ORDER=\"1\""), 1);
        // The time-up message reaches the driver who was offered the order, the first time only.
        EXPECT_EQ(Has(toA, "NEWR"), second == 10);
    }
    Advance(1);
    Tick();  // the circle is over and with it the distribution
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 1; }));
}

TEST_P(OrderRoadTest, TheAnalogueLoadIsLoggedAtLevelTwo) {
    Sql("DELETE FROM CarTypeAnalog");
    Sql("INSERT INTO CarTypeAnalog (CarTypeMain, CarTypeAnalog) VALUES (2, 1)");
    const std::string line = "DATABASE: update transport type analog success";
    const std::size_t before = Occurrences(LogText(), line);
    EXPECT_GE(before, 1u) << "the start's settings pass loads them too";
    Step([](mobgate::k_mobgate& s) {
        EXPECT_TRUE(s.Rules().LoadCarTypeAnalogs());
        EXPECT_TRUE(s.Rules().IsCarTypeAnalog(2, 1));
        EXPECT_FALSE(s.Rules().IsCarTypeAnalog(1, 2));
    });
    EXPECT_EQ(Occurrences(LogText(), line), before + 1);
}

// Another program holds SQLite's write lock for a while: the due pre-orders are moved into
// distribution once each and marked, and the orders passes meanwhile queue nothing more.
TEST_P(OrderRoadTest, ADuePreOrderMoveIsQueuedOnceWhileTheDatabaseIsLocked) {
    if (GetParam() != db::Backend::SQLite)
        GTEST_SKIP() << "the lock of another program is SQLite's";
    Sql("UPDATE PROPERTIES SET JPredvZakaz = 1");
    Step([](mobgate::k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    Refresh();
    const Value due(db::DateTime{db::Now().secs - 10});
    for (int key : {1, 2}) {
        InsertOrder(key, 11);
        conn->exec("UPDATE base SET isPredv = 1, PREDV = ?, PREDV_DATETIME = ? WHERE UniKey = ?",
                   {due, Value(db::DateTime{db::Now().secs + 1200}), Value(key)});
    }
    auto other = database->connect();
    other->exec("BEGIN IMMEDIATE");
    for (int pass = 0; pass < 6; ++pass)
        Step([](mobgate::k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    EXPECT_EQ(sk::Sql().QueueCount(), 2u) << "one move per order";
    Step([](mobgate::k_mobgate& s) {
        for (int key : {1, 2}) {
            ASSERT_NE(s.Distribution().Orders().Find(key), nullptr);
            EXPECT_EQ(s.Distribution().Orders().Find(key)->ZAKAZPLACE, 14)
                << "the cache keeps the server's move";
        }
    });
    other->exec("COMMIT");
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM base WHERE ZAKAZPLACE = 14 AND UniKey IN (1, 2)"), 2);
    Refresh();
    Refresh();
    EXPECT_EQ(sk::Sql().QueueCount(), 0u);
    EXPECT_EQ(Occurrences(LogText(), "DATABASE: ORDER PREDV STATE=14 OK=1 "), 1u);
    EXPECT_EQ(Occurrences(LogText(), "DATABASE: ORDER PREDV STATE=14 OK=2 "), 1u);
}

// The main worker thread applies a large orders refresh a share at a time, serving the
// drivers' lines between the shares, and so it sweeps the orders the database no longer
// returns (after an outage thousands may have closed): applied and swept a row and an order
// at a time it ends as one applied at once; an order is swept only once every row is in, and
// shows closed from the start of the sweep to its turn.
TEST_P(OrderRoadTest, ARefreshAppliedARowAtATimeEndsAsOneAppliedAtOnce) {
    auto first = LoggedIn("ivanov", "1111");
    auto holder = LoggedIn("petrov", "2222");
    StatusRefresh();
    for (int key : {1, 2, 5}) InsertOrder(key, 8);
    Sql("UPDATE base SET Driver = 2 WHERE UniKey = 5");
    Refresh();
    Sql("DELETE FROM base WHERE UniKey = 2");
    Sql("UPDATE base SET ZAKAZPLACE = 100 WHERE UniKey = 5");  // his order, closed meanwhile
    InsertOrder(3, 8);
    InsertOrder(4, 8);
    Drain(*first);
    Drain(*holder);
    mobgate::OrderDistribution::OrderRows read;
    ASSERT_TRUE(sk::Sql().RunLoader(
        "test", "SQL: ", [&](db::Connection& c) { mobgate::OrderDistribution::ReadOrders(c, read); }));
    ASSERT_TRUE(read.complete);
    ASSERT_EQ(read.rows.size(), 3u);
    std::size_t next = 0;
    for (std::size_t row = 1; row <= read.rows.size(); ++row) {
        // A budget spent at once still applies one row.
        Step([&](mobgate::k_mobgate& s) {
            next = s.Distribution().ApplyOrderRows(read, next, std::chrono::nanoseconds(1));
            EXPECT_EQ(next, row);
            EXPECT_NE(s.Distribution().Orders().Find(2), nullptr) << "not swept before the last row";
        });
    }
    Step([&](mobgate::k_mobgate& s) {
        s.Distribution().BeginOrdersSweep(read);
        EXPECT_EQ(read.gone, (std::vector<int>{2, 5}));
        for (int key : {2, 5}) EXPECT_EQ(s.Distribution().Orders().Find(key)->ZAKAZPLACE, 100) << key;
    });
    next = 0;
    for (std::size_t order = 1; order <= read.gone.size(); ++order)
        Step([&](mobgate::k_mobgate& s) {
            next = s.Distribution().SweepOrders(read, next, std::chrono::nanoseconds(1));
            EXPECT_EQ(next, order);
            EXPECT_EQ(s.Distribution().Orders().Find(read.gone[order - 1]), nullptr);
        });
    Step([&](mobgate::k_mobgate& s) {
        EXPECT_EQ(s.Distribution().EndOrdersSweep(read), 3);
        EXPECT_EQ(s.Distribution().Orders().size(), 3u);
        for (int key : {1, 3, 4}) EXPECT_NE(s.Distribution().Orders().Find(key), nullptr) << key;
        EXPECT_EQ(s.Distribution().DriverByKey(2)->ActiveZakaz, 0) << "released from the closed order";
    });
    EXPECT_EQ(LineStarting(*first, "REJE"), "REJE ORDER=\"2\"") << "the swept order is withdrawn";
    EXPECT_EQ(LineStarting(*holder, "INFP").rfind("INFP FullTrace=", 0), 0u) << "his closed order";
    for (int key : {2, 5})
        EXPECT_EQ(Occurrences(LogText(), "ORDER: DELETE FROM CACHE OK=" + std::to_string(key)), 1u);
}

// After an outage thousands of the drivers' orders close in one pass, and each closing reads
// the order again and its driver's previous order. The refresh's read brings those rows along
// (on a connection of its own, as the reader thread does), so the sweep reads nothing on the
// main worker: a driver's line sent between its shares is answered before it ends, and every
// closing still tells what the database says.
TEST_P(OrderRoadTest, AClosingSweepReadsNothingAndAnswersTheLinesBetweenItsShares) {
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("petrov", "2222");
    StatusRefresh();
    for (int key = 1; key <= 40; ++key) {
        InsertOrder(key, 8);
        conn->exec(
            "UPDATE base SET Driver = ?, FullTrace = ? WHERE UniKey = ?",
            {Value(key % 2 == 1 ? 1 : 2), Value("Заказ " + std::to_string(key) + " из 40"), Value(key)});
    }
    Refresh();
    Step([](mobgate::k_mobgate& s) {
        ASSERT_EQ(s.Distribution().Orders().size(), 40u);
        EXPECT_EQ(s.Distribution().DriverByKey(2)->ActiveZakaz, 2);
    });
    Sql("UPDATE base SET ZAKAZPLACE = 100");
    Sql("UPDATE base SET OTKAZCLIENTA = 1 WHERE UniKey = 2");  // refused while it closed
    Drain(*first);
    Drain(*second);

    mobgate::OrderDistribution::OrderRows read;
    Step([&](mobgate::k_mobgate& s) { s.Distribution().NoteHeldOrders(read); });
    auto reader = database->connect();
    mobgate::OrderDistribution::ReadOrders(*reader, read);
    ASSERT_TRUE(read.complete);
    EXPECT_EQ(read.closing.size(), 40u);
    EXPECT_EQ(read.previous.size(), 2u) << "one previous order a driver";

    const std::vector<std::string> mainReads = {"SQL: ADO SQL CS CAPTURE GetNewZakazFromDataBase",
                                                "SQL: ADO SQL CS CAPTURE SendDriverPrevZakazInfo"};
    std::vector<std::size_t> readsBefore;
    for (const auto& r : mainReads) readsBefore.push_back(Occurrences(LogText(), r));
    Step([&](mobgate::k_mobgate& s) {
        EXPECT_EQ(s.Distribution().ApplyOrderRows(read, 0, std::chrono::nanoseconds(1)), 0u);
        s.Distribution().BeginOrdersSweep(read);
        EXPECT_EQ(read.gone.size(), 40u);
    });
    std::size_t next = 0;
    while (next < read.gone.size()) {
        const std::size_t before = next;
        Step([&](mobgate::k_mobgate& s) {
            next = s.Distribution().SweepOrders(read, next, std::chrono::nanoseconds(1));
        });
        ASSERT_EQ(next, before + 1) << "a share at a time";
        if (next == 20) {
            // Halfway: the line is answered while the other half waits.
            first->Line("NOOP K=\"mid\"");
            EXPECT_EQ(LineStarting(*first, "NOOP"), "NOOP K=\"mid\"");
            Step([&](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().Orders().size(), 20u); });
        }
    }
    Step([&](mobgate::k_mobgate& s) {
        s.Distribution().EndOrdersSweep(read);
        EXPECT_EQ(s.Distribution().Orders().size(), 0u);
        for (int driver : {1, 2}) EXPECT_EQ(s.Distribution().DriverByKey(driver)->ActiveZakaz, 0) << driver;
        s.ProcessDriverMessage();
    });
    const std::string log = LogText();
    for (std::size_t i = 0; i < mainReads.size(); ++i)
        EXPECT_EQ(Occurrences(log, mainReads[i]), readsBefore[i]) << mainReads[i];
    for (int key = 1; key <= 40; ++key)
        EXPECT_EQ(Occurrences(log, "ORDER: DELETE FROM CACHE OK=" + std::to_string(key) + "\r"), 1u) << key;
    // Each is told his last closed order, and the refusal read with the closing row.
    EXPECT_NE(LineStarting(*first, "INFP").find("Заказ 39 из"), std::string::npos);
    const auto told = Received(*second, "");
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& l) {
        return l.rfind("INFP", 0) == 0 && l.find("Заказ 40 из") != std::string::npos;
    }));
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& l) {
                                return l.rfind("NEWR", 0) == 0 && l.find("Заказ 2 из") != std::string::npos;
                            }),
              1)
        << "the closing message only for the refused order";
}

// The same through the orders timer's own passes: the orders a driver held, closed all at once,
// are swept by the passes with one read each, and none on the main worker.
class ClosingPassTest : public OrderRoadTest {
  protected:
    void Configure(mobgate::IniSettings& s) override {
        OrderRoadTest::Configure(s);
        s.GetNewZakazTimeInterval = 1;
        mobgate::g_delayedTimersDueMs = 0;
    }
    std::size_t Cached() {
        std::size_t n = 0;
        Step([&](mobgate::k_mobgate& s) { n = s.Distribution().Orders().size(); });
        return n;
    }
};

TEST_P(ClosingPassTest, ThePassesSweepHundredsOfClosedOrdersWithOneReadEach) {
    auto holder = LoggedIn("petrov", "2222");
    constexpr int kOrders = 300;
    {
        db::Transaction tx(*conn);
        for (int key = 1; key <= kOrders; ++key) {
            InsertOrder(key, 8);
            conn->exec("UPDATE base SET Driver = 2, FullTrace = ? WHERE UniKey = ?",
                       {Value("Заказ " + std::to_string(key) + " из 300"), Value(key)});
        }
        tx.commit();
    }
    ASSERT_TRUE(WaitUntil([&] { return Cached() == kOrders; }, 30000)) << Cached();
    Sql("UPDATE base SET ZAKAZPLACE = 100");
    ASSERT_TRUE(WaitUntil([&] { return Cached() == 0; }, 30000)) << Cached();
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Distribution().DriverByKey(2)->ActiveZakaz, 0); });
    const std::string log = LogText();
    for (int key = 1; key <= kOrders; ++key)
        EXPECT_EQ(Occurrences(log, "ORDER: DELETE FROM CACHE OK=" + std::to_string(key) + "\r"), 1u) << key;
    EXPECT_EQ(Occurrences(log, "SQL: ADO SQL CS CAPTURE SendDriverPrevZakazInfo"), 0u);
    EXPECT_LE(Occurrences(log, "SQL: ADO SQL CS CAPTURE GetNewZakazFromDataBase"),
              Occurrences(log, "DATABASE: begin orders update from DB"))
        << "one read a pass";
    EXPECT_NE(LineWith(*holder, "INFP", "Заказ 300 из", 10000), "") << "his last closed order";
}

// Orders that drivers held when the server started are no news to anyone: the first
// refresh after the start tells the free drivers of no withdrawal and the holder of no added
// order. An order given to a driver while the server runs still is news.
class HeldAtStartTest : public OrderRoadTest {
  protected:
    void BeforeStart() override {
        conn->exec("UPDATE DriversPlace SET isFree = 0, ActiveZakaz = 901 WHERE Driver = 5");
        for (int key : {901, 902, 903}) {
            InsertOrder(key, 8);
            conn->exec("UPDATE base SET Driver = 5 WHERE UniKey = ?", {Value(key)});
        }
    }
};

TEST_P(HeldAtStartTest, TheFirstRefreshAfterTheStartWithdrawsNothing) {
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("petrov", "2222");
    auto holder = LoggedIn("smirnov", "5555");
    StatusRefresh();
    for (Client* c : {first.get(), second.get(), holder.get()}) Drain(*c);
    Refresh();
    for (Client* c : {first.get(), second.get()}) {
        const auto lines = Sync(*c);
        EXPECT_FALSE(Has(lines, "REJE")) << lines.size();
    }
    const auto held = Sync(*holder);
    EXPECT_FALSE(Has(held, "MSGS")) << "no order was added to him";
    EXPECT_TRUE(Has(held, "INFZ")) << "he is told his current order";
    // An operator gives him one more while the server runs: the free drivers are told.
    InsertOrder(904, 8);
    Sql("UPDATE base SET Driver = 5 WHERE UniKey = 904");
    Refresh();
    EXPECT_EQ(LineStarting(*first, "REJE"), "REJE ORDER=\"904\"");
    EXPECT_EQ(LineStarting(*second, "REJE"), "REJE ORDER=\"904\"");
    EXPECT_TRUE(Has(Sync(*holder), "MSGS"));
}

// The refresh passes read the database aside while the main worker thread answers the
// drivers: each still writes its lines, every pass, in their order.
class RefreshPassesTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([] {});
    }
    void Configure(mobgate::IniSettings& s) override {
        s.AdvancedLog = 2;
        s.GetNewZakazTimeInterval = 1;
        s.StatusDriversTimeInterval = 1;
        mobgate::g_delayedTimersDueMs = 0;
    }
    // The log's lines that hold one of the texts, each as the letter of its text.
    static std::string Sequence(const std::string& log,
                                const std::vector<std::pair<char, std::string>>& texts) {
        std::string out;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            for (const auto& [letter, text] : texts)
                if (line.find(text) != std::string::npos)
                    out += letter;
        return out;
    }
};

TEST_P(RefreshPassesTest, EveryPassLogsItsBeginningAndItsReadInTheirOrder) {
    ASSERT_TRUE(WaitUntil(
        [] {
            return mobgate::Server().Distribution().OrdersPasses() >= 3 &&
                   mobgate::Server().DriversPasses() >= 3 &&
                   Occurrences(LogText(), "SQL: ADO SQL CS CAPTURE UpdateStatusFromDataBase") >= 3;
        },
        30000));
    const std::string log = LogText();
    // Begin, the read, the end: a pass still under way may close the sequence.
    const std::string orders = Sequence(log, {{'b', "DATABASE: begin orders update from DB"},
                                              {'r', "SQL: ADO SQL CS CAPTURE GetNewZakazFromDataBase"},
                                              {'e', "DATABASE: select active orders:"}});
    EXPECT_TRUE(std::regex_match(orders, std::regex("(bre){3,}(b|br)?"))) << orders;
    const std::string drivers = Sequence(log, {{'b', "DATABASE: drivers update begin from DB"},
                                               {'r', "SQL: ADO SQL CS CAPTURE UpdateDriversFromDataBase"},
                                               {'e', "DATABASE: drivers update success from DB"}});
    EXPECT_TRUE(std::regex_match(drivers, std::regex("(bre){3,}(b|br)?"))) << drivers;
}

INSTANTIATE_TEST_SUITE_P(Backends, RefreshPassesTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ClosingPassTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, HeldAtStartTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, OrderRoadTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
