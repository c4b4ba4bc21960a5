// The road of an order through the drivers' server, through the port and the database on
// both backends: an order in distribution offered to the first drivers of the zone's
// queue, taken by one, followed through its states to the closing price, and what the
// other drivers are told on the way.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "mobgate/frame/process.h"
#include "mobgate/frame/server.h"
#include "mobgate/frame/settings.h"
#include "mobgate/tests/test_settings.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"

namespace fs = std::filesystem;
using namespace dorvik;
using db::Value;

namespace {

using Client = test::LineClient;

template <class F>
bool WaitFor(F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

// The first line that starts with the prefix; the lines before it are skipped.
std::string LineStarting(Client& c, const std::string& prefix, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        std::string l = c.ReadLine(200);
        if (l.rfind(prefix, 0) == 0) return l;
    }
    return "";
}

class OrderRoadTest : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        database = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        conn = database->connect();
        // Three working drivers of type 1 with a car, at zone 1 in queue order.
        conn->exec("UPDATE DRIVERS SET Car = 1, DateUpdate = NULL");
        conn->exec("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
        conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 1 WHERE Driver = 1");
        conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 2 WHERE Driver = 2");
        conn->exec("UPDATE DriversPlace SET Zone = 1, Queue = 3 WHERE Driver = 5");
        conn->exec("DELETE FROM ZakazTypeJava");
        conn->exec(
            "INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, JNewRepeat, "
            "JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty) VALUES (1, 1, 2, 2, 20, 1, 40, 1, 1, 0)");
        conn->exec("DELETE FROM base");
        conn->exec("UPDATE Rates SET JMinPrice = 200 WHERE UniKey = 1");
        conn->exec(
            "UPDATE PROPERTIES SET JShowNewZone = 0, JShowAddressFrom = 1, JShowNewClearing = 0, JShowNewPredv = 0, "
            "JShowNewComment = 0, JShowNewRateName = 0, JShowNewLPSrc = 0, JShowPrice = 1, JShowNewZoneTo = 0, "
            "JShowDiscount = 0, JShowPrevZakaz = 1, JNewZakazSend = 0, JClientMainWindow = 0, JDistribution = 0, "
            "JWaitNewSend = 0, JFreeZakaz = 1, JAutoMsgGetDrv = 0, JToEndQueue = 0, JParkType = 0");
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("mobgate-road-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir);
        fs::current_path(dir);
        mobgate::IniSettings& s = mobgate::testing::ResetTestSettings(database->def(), 2);
        s.AdvancedLog = 2;
        mobgate::Server().ResetState();
        mobgate::Server().bindAddress = "127.0.0.1";
        ASSERT_TRUE(mobgate::ProgramStart());
        started = true;
        ASSERT_TRUE(WaitFor([] {
            return mobgate::Server().BoundPort() != 0 && mobgate::Server().DriversPasses > 0 &&
                   mobgate::Server().SettingsPasses > 0;
        }));
        port = mobgate::Server().BoundPort();
    }
    void TearDown() override {
        if (started) mobgate::ProgramStop();
        db::SetClock(nullptr);
        if (!oldDir.empty()) fs::current_path(oldDir);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs a step of the main worker thread here, in order with its own work.
    template <class F>
    void Step(F f) {
        std::lock_guard<std::timed_mutex> g(mobgate::Server().StateLock());
        f(mobgate::Server());
        mobgate::Server().ProcessSocketOutData();
    }
    void Refresh() {
        // The writes queued before must be in the database before it is read again.
        ASSERT_TRUE(WaitFor([] { return sk_queue_empty(); }));
        Step([](mobgate::k_mobgate& s) { s.GetNewZakazFromDataBase(); });
    }
    static bool sk_queue_empty() { return sk::Sql().QueueCount() == 0; }
    void Tick() {
        Step([](mobgate::k_mobgate& s) { s.ProcessTaskZakazQueue(); });
    }
    std::unique_ptr<Client> LoggedIn(const std::string& login, const std::string& password) {
        auto c = std::make_unique<Client>(port);
        EXPECT_EQ(c->ReadLine(), "+OK JAVA server ready");
        c->Line("AUTH JLogin=\"" + login + "\" JPassword=\"" + password + "\"");
        EXPECT_EQ(c->ReadLine(), "AUTH ret=\"OK\"") << login;
        return c;
    }
    long long Scalar(const std::string& sql) {
        auto rs = conn->query(sql);
        return rs.empty() || rs.row(0).at(0).isNull() ? -1 : rs.row(0).at(0).asInt();
    }
    void InsertOrder(int key, int state) {
        conn->exec(
            "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, StreetTo, HouseTo, "
            "Price, Rate, FullTrace) VALUES (?, ?, 1, 1, 'Ленина ул.', '5', 'Садовая ул.', '7', 300, 1, "
            "'Ленина ул. 5 - Садовая ул. 7')",
            {Value(key), Value(state)});
    }

    static inline int counter = 0;
    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<db::Connection> conn;
    fs::path oldDir, dir;
    bool started = false;
    int port = 0;
};

}  // namespace

TEST_P(OrderRoadTest, AnOfferedOrderIsTakenDrivenAndClosed) {
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("petrov", "2222");
    auto third = LoggedIn("smirnov", "5555");
    Step([](mobgate::k_mobgate& s) { s.UpdateStatusFromDataBase(); });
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
    ASSERT_TRUE(WaitFor([&] { return Scalar("SELECT Driver FROM base WHERE UniKey = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1"), 13);
    EXPECT_TRUE(WaitFor([&] { return Scalar("SELECT ActiveZakaz FROM DriversPlace WHERE Driver = 1") == 1; }));
    EXPECT_EQ(Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1"), 0);

    // The next refresh finds the database agreeing with what the server did.
    Refresh();
    Step([](mobgate::k_mobgate& s) {
        ASSERT_NE(s.Orders.Find(1), nullptr);
        EXPECT_EQ(s.Orders.Find(1)->Driver, 1);
    });

    // The trip: each state with a mobile key is confirmed.
    for (const char* state : {"3", "8"}) {
        first->Line(std::string("SETS KEY=\"1\" ZakazPlace=\"") + state + "\" MK=\"m" + state + "\"");
        EXPECT_EQ(LineStarting(*first, "CONF"), std::string("CONF MK=\"m") + state + "\"");
        EXPECT_TRUE(WaitFor([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == std::stoi(state); }));
    }
    // A price under the tariff's minimum is raised to it.
    first->Line("SETP Price=\"150,5\" MK=\"p1\"");
    EXPECT_EQ(LineStarting(*first, "CONF"), "CONF MK=\"p1\"");
    ASSERT_TRUE(WaitFor([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = 1") == 100; }));
    EXPECT_EQ(Scalar("SELECT Price FROM base WHERE UniKey = 1"), 200);

    Refresh();
    EXPECT_EQ(LineStarting(*first, "INFZ"), "INFZ ZakazState=\"100\"");
    const std::string infp = LineStarting(*first, "INFP");
    EXPECT_NE(infp.find("PrevPrice=\"200"), std::string::npos) << infp;
    EXPECT_TRUE(WaitFor([&] { return Scalar("SELECT isFree FROM DriversPlace WHERE Driver = 1") == 1; }));
    Step([](mobgate::k_mobgate& s) { EXPECT_EQ(s.Orders.size(), 0u); });
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderRoadTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
