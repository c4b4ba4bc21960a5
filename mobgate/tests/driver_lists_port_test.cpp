// The lists a driver's application asks for, through the driver port and the database on
// both backends: free orders and free pre-orders with their refusals, the order states
// and their transitions, and the arrival-time choices.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "mobgate/program/process.h"
#include "mobgate/server/server.h"
#include "mobgate/tests/server_fixture.h"
#include "mobgate/tests/test_settings.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace fs = std::filesystem;
using namespace dorvik;
using db::Value;

namespace {

using Client = test::LineClient;

template <class F>
bool Eventually(F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The value of one attribute of a line.
std::string Attr(const std::string& line, const std::string& key) {
    const std::string start = " " + key + "=\"";
    auto from = line.find(start);
    if (from == std::string::npos)
        return "?";
    from += start.size();
    return line.substr(from, line.find('"', from) - from);
}

// The items of a list attribute, each closed by ";".
std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> out;
    std::string item;
    for (char c : list) {
        if (c == ';') {
            out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return out;
}

const std::string kEmptyFree =
    "FREE ZakazUniKey=\"\" StreetFrom=\"\" Geo=\"\" DateIn=\"\" TaxiName=\"\" RateName=\"\" ISPREDV=\"\" "
    "TNC=\"\" "
    "CC=\"\" CFT=\"\" LAT=\"\" DISC=\"\" LON=\"\"";
const std::string kEmptyPredv =
    "ZPPP ZakazUniKey=\"\" StreetFrom=\"\" Geo=\"\" DateIn=\"\" TaxiName=\"\" CC=\"\" CFT=\"\" TNC=\"\" "
    "RateName=\"\" "
    "DISC=\"\"";

class DriverListsTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            // Working drivers of type 1 with a car, free, at zone 1; one circle of type 1
            // that shows its orders among the free ones.
            conn->exec("UPDATE DRIVERS SET Car = 1, DateUpdate = NULL, ControlBalanceClearing = 0");
            conn->exec(
                "UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0, Zone = 1, GeoRegion = 1, ActiveBalance "
                "= 0");
            conn->exec("DELETE FROM ZakazTypeJava");
            conn->exec(
                "INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, "
                "JNewRepeat, "
                "JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty, JShowAsFree) "
                "VALUES (1, 1, 2, 2, 20, 1, 40, 1, 1, 0, 1)");
            conn->exec("DELETE FROM base");
            conn->exec(
                "UPDATE PROPERTIES SET JFreeZakaz = 1, JClientMainWindow = 0, JParkType = 0, JShowPredvList "
                "= 1, "
                "JFreeShowZone = 1, JFreeShowAddressFrom = 1, JFreeShowPrice = 0, JFreeShowPayType = 1, "
                "JFreeShowComment = 1, JFreeShowRateName = 0, JFreeShowLPSrc = 1, JFreeShowDateCreate = 0, "
                "JFreeShowDiscount = 0, JFreeShowZoneTo = 0, JFreeShowAddressTo = 0, JPredvZakaz = 0, "
                "JNewZakazSend = 0");
        });
    }

    // Every refresh these tests need is stepped by Reload. Left on their timers, the drivers
    // refresh would tell a driver made busy, short of money or banned why he gets no orders
    // (once a second, the very lines the list commands answer with) in the middle of the
    // answers read, and a status read begun before a change could be applied after it.
    void Configure(mobgate::IniSettings& s) override {
        s.UpdateDriversTimeInterval = 3600;
        s.StatusDriversTimeInterval = 3600;
    }
    // The caches as the database holds them now, the writes queued before included.
    void Reload() {
        ASSERT_TRUE(Eventually([] { return sk::Sql().QueueCount() == 0; }));
        Step([](mobgate::k_mobgate& s) {
            s.Rules().LoadOrderTypes();
            s.UpdateDriversFromDataBase();
            s.Distribution().UpdateStatusFromDataBase();
            s.Distribution().GetNewZakazFromDataBase();
        });
    }
    // The answer lines to one command, up to the keep-alive reply sent behind it.
    static std::vector<std::string> Ask(Client& c, const std::string& command) {
        if (!command.empty())
            c.Line(command);
        c.Line("NOOP K=\"sync\"");
        std::vector<std::string> lines;
        for (std::string l = c.ReadLine(5000); !l.empty() && l != "NOOP K=\"sync\""; l = c.ReadLine(5000))
            lines.push_back(l);
        return lines;
    }
    // Lines a reload sent (information and queue lines) are read and dropped.
    static void Settle(Client& c) { Ask(c, ""); }
    void InsertOrder(int key, int state, const std::string& extraColumns = "",
                     const std::string& extraValues = "") {
        conn->exec(
            "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, GeoRegion, StreetFrom, HouseFrom, "
            "Price, Rate, LPSrc, FullTrace" +
                extraColumns + ") VALUES (?, ?, 1, 1, 1, 'Ленина ул.', ?, 300, 1, 1, 'Ленина ул.'" +
                extraValues + ")",
            {Value(key), Value(state), Value(std::to_string(key))});
    }
};

TEST_P(DriverListsTest, FreeOrdersAndPreOrdersFromTheDatabase) {
    conn->exec("UPDATE LPSrc SET LPSrcName = 'Такси \"Вега\"' WHERE UniKey = 1");
    InsertOrder(1, 1, ", PLACE", ", 'код \"7\"; второй подъезд'");
    InsertOrder(2, 1, ", isClearing", ", 1");
    InsertOrder(3, 14);
    InsertOrder(4, 13, ", Driver", ", 2");
    InsertOrder(5, 11, ", isPredv, PREDV_DATETIME", ", 1, '2026-01-10 10:00:00'");
    InsertOrder(6, 11, ", isPredv", ", 1");
    Reload();
    auto ivanov = LoggedIn("ivanov", "1111");

    auto lines = Ask(*ivanov, "FREE");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& free = lines[0];
    EXPECT_EQ(Attr(free, "ZakazUniKey"), "1;2;3;");
    EXPECT_EQ(Items(Attr(free, "StreetFrom")),
              (std::vector<std::string>{"Ленина ул. 1 код '7' второй подъезд", "Ленина ул. 2 (безнал)",
                                        "Ленина ул. 3"}));
    EXPECT_EQ(Attr(free, "TaxiName"), "Такси 'Вега';Такси 'Вега';Такси 'Вега';");
    EXPECT_EQ(Attr(free, "Geo"), "1;1;1;");
    EXPECT_EQ(Attr(free, "ISPREDV"), "0;0;0;");

    lines = Ask(*ivanov, "ZPPP");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Attr(lines[0], "ZakazUniKey"), "5;6;");
    EXPECT_EQ(
        Items(Attr(lines[0], "StreetFrom")),
        (std::vector<std::string>{"Ленина ул. 5 10.01.26 10:00", "Ленина ул. 6  уточните у оператора"}));
    EXPECT_EQ(lines[0].find(" ISPREDV="), std::string::npos);
    EXPECT_EQ(lines[0].find(" LAT="), std::string::npos);

    const std::string log = LogText();
    EXPECT_NE(log.find("JAVA: FREE ORDERS LIST DRIVER=1 COUNT=3"), std::string::npos);
    EXPECT_NE(log.find("JAVA: ZPPP DRIVER=1 COUNT=2"), std::string::npos);
}

TEST_P(DriverListsTest, EmptyListsAndRefusedDrivers) {
    auto ivanov = LoggedIn("ivanov", "1111");
    auto smirnov = LoggedIn("smirnov", "5555");
    EXPECT_EQ(Ask(*ivanov, "FREE"), std::vector<std::string>{kEmptyFree});
    EXPECT_EQ(Ask(*ivanov, "ZPPP"), std::vector<std::string>{kEmptyPredv});
    std::string log = LogText();
    EXPECT_NE(log.find("JAVA: FREE ORDERS LIST DRIVER=1 COUNT=0"), std::string::npos);
    EXPECT_NE(log.find("JAVA: ZPPP DRIVER=1 COUNT=0"), std::string::npos);

    // Made busy by the office without an order: told why, then the bare line.
    conn->exec("UPDATE DriversPlace SET isFree = 0 WHERE Driver = 1");
    Reload();
    Settle(*ivanov);
    EXPECT_EQ(
        Ask(*ivanov, "FREE"),
        (std::vector<std::string>{"NEWR ret=\"Вы не можете получать заказы. Вы не свободны\"", "FREE"}));
    // Pre-orders ask nothing of the free state.
    EXPECT_EQ(Ask(*ivanov, "ZPPP"), std::vector<std::string>{kEmptyPredv});

    // Below his limit: free orders and pre-orders are refused each with its own reason,
    // unless he may take cashless orders, which are then all he sees.
    InsertOrder(7, 1);
    InsertOrder(8, 1, ", isClearing", ", 1");
    InsertOrder(9, 11, ", isPredv", ", 1");
    InsertOrder(10, 11, ", isPredv, isClearing", ", 1, 1");
    conn->exec("UPDATE DriversPlace SET ActiveBalance = -500 WHERE Driver = 5");
    Reload();
    Settle(*smirnov);
    EXPECT_EQ(Ask(*smirnov, "FREE"),
              (std::vector<std::string>{
                  "NEWR ret=\"Вы не можете получать заказы. Недостаточно средств на балансе\"", "FREE"}));
    EXPECT_EQ(Ask(*smirnov, "ZPPP"),
              std::vector<std::string>{"NEWR ret=\"Вы не можете получать заказы. Проверьте баланс\""});

    conn->exec("UPDATE DRIVERS SET ControlBalanceClearing = 1 WHERE UniKey = 5");
    Reload();
    Settle(*smirnov);
    auto lines = Ask(*smirnov, "FREE");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("NEWR ", 0), 0u);
    EXPECT_EQ(Attr(lines[1], "ZakazUniKey"), "8;");
    lines = Ask(*smirnov, "ZPPP");
    ASSERT_EQ(lines.size(), 1u) << "no refusal with cashless rights";
    EXPECT_EQ(Attr(lines[0], "ZakazUniKey"), "10;");

    // Pre-orders switched off for drivers.
    conn->exec("UPDATE PROPERTIES SET JShowPredvList = 0");
    Step([](mobgate::k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    EXPECT_EQ(Ask(*ivanov, "ZPPP"),
              std::vector<std::string>{"NEWR ret=\"Предварительные заказы водителям не предлагаются\""});
    // Free orders switched off entirely: no answer at all.
    conn->exec("UPDATE PROPERTIES SET JFreeZakaz = 0");
    Step([](mobgate::k_mobgate& s) { GetServerPropertiesFromDataBase(*s.Properties()); });
    EXPECT_TRUE(Ask(*ivanov, "FREE").empty());
    EXPECT_TRUE(Ask(*ivanov, "ZPPP").empty());
}

// A pre-order list is refused for what a reservation cannot wait out; the photo control
// is logged even where the driver is told nothing.
TEST_P(DriverListsTest, PreOrderRefusals) {
    InsertOrder(1, 11, ", isPredv", ", 1");
    Reload();
    auto ivanov = LoggedIn("ivanov", "1111");
    struct Case {
        const char* name;
        const char* change;
        const char* undo;
        std::vector<std::string> answer;
    } cases[] = {
        {"banned",
         "UPDATE DRIVERS SET BanReason = 'жалобы' WHERE UniKey = 1",
         "UPDATE DRIVERS SET BanReason = NULL WHERE UniKey = 1",
         {"NEWR ret=\"Вы не можете получать заказы. Вы заблокированы. \""}},
        {"permit expired",
         "UPDATE DRIVERS SET v_date_end = '2020-01-01 00:00:00' WHERE UniKey = 1",
         "UPDATE DRIVERS SET v_date_end = '2100-12-31 00:00:00' WHERE UniKey = 1",
         {"NEWR ret=\"Вы не можете получать заказы. Истёк срок допуска\""}},
        {"no photo yet under photo control",
         "UPDATE ZAKAZ_TYPE SET PhotoNeedPhotoTime = 24 WHERE UniKey = 1",
         "UPDATE ZAKAZ_TYPE SET PhotoNeedPhotoTime = 0 WHERE UniKey = 1",
         {}},
    };
    for (const auto& c : cases) {
        conn->exec(c.change);
        Reload();
        Settle(*ivanov);
        EXPECT_EQ(Ask(*ivanov, "ZPPP"), c.answer) << c.name;
        conn->exec(c.undo);
        Reload();
        Settle(*ivanov);
        EXPECT_EQ(Attr(Ask(*ivanov, "ZPPP").at(0), "ZakazUniKey"), "1;") << c.name;
    }
    EXPECT_NE(LogText().find("JAVA: DRIVER=1 SendFreePredvZakaz PhotoAccept fail 1"), std::string::npos);
}

TEST_P(DriverListsTest, DatabaseAwayAndADriverGoneBeforeHisAnswer) {
    InsertOrder(1, 1);
    Reload();
    auto ivanov = LoggedIn("ivanov", "1111");
    {
        auto petrov = LoggedIn("petrov", "2222");
        petrov->Line("FREE");
        petrov->Line("ZPPP");
        petrov->Line("TTCG");
        petrov->Line("ZAVI");
    }
    EXPECT_EQ(Attr(Ask(*ivanov, "FREE").at(0), "ZakazUniKey"), "1;");
    ASSERT_TRUE(Eventually([] { return mobgate::Server().Port().ConnectedCount() == 1; }));

    // The database cannot be reached: the free list says so, the pre-order list stays silent.
    const sk::SqlSettings good = sk::Sql().Settings();
    sk::SqlSettings away = good;
    away.provider = "SQLite";
    away.server = (dir / "no-such-folder" / "away.db").string();
    Step([&](mobgate::k_mobgate&) {
        sk::Sql().SetSettings(away);
        sk::Sql().SqlDisconnect(sk::Sql().SqlMainConnection());
    });
    EXPECT_EQ(Ask(*ivanov, "FREE"),
              std::vector<std::string>{"NEWR ret=\"Сервер временно недоступен, повторите позже\""});
    EXPECT_TRUE(Ask(*ivanov, "ZPPP").empty());
    EXPECT_TRUE(Ask(*ivanov, "ZAVI").empty());
    Step([&](mobgate::k_mobgate&) { sk::Sql().SetSettings(good); });
    // The main connection is made again aside, while the drivers are answered.
    ASSERT_TRUE(Eventually([] {
        sk::Sql().SqlEnsureConnected(sk::Sql().SqlMainConnection());
        return sk::Sql().MainConnectionUp();
    }));
    EXPECT_EQ(Attr(Ask(*ivanov, "FREE").at(0), "ZakazUniKey"), "1;");
}

TEST_P(DriverListsTest, OrderStatesAndTheirTransitions) {
    conn->exec(
        "UPDATE ZAKAZ_PLACE SET PLACE_NAME = 'К клиенту \"срочно\"', isGetGPSAddressFrom = 1, "
        "isOfflineEnabled = 1 WHERE ZPLACE = 13");
    Step([](mobgate::k_mobgate& s) { s.Distribution().GetZakazPlaceFromDatabase(); });
    auto ivanov = LoggedIn("ivanov", "1111");
    auto lines = Ask(*ivanov, "ZAPL");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& zapl = lines[0];
    const auto keys = Items(Attr(zapl, "Key"));
    auto states = conn->query("SELECT ZPLACE, PLACE_NAME, TimerType FROM ZAKAZ_PLACE");
    ASSERT_EQ(keys.size(), states.recordCount());
    for (const char* attr : {"Name", "ShowPrice", "isTE", "TimerType", "ISGPS", "OF"})
        EXPECT_EQ(Items(Attr(zapl, attr)).size(), keys.size()) << attr;
    // The items of one state stand at the same place in every attribute.
    for (states.first(); !states.eof(); states.next()) {
        const std::string key = std::to_string(states.value("ZPLACE").asInt32());
        std::size_t at = 0;
        while (at < keys.size() && keys[at] != key) ++at;
        ASSERT_LT(at, keys.size()) << key;
        const std::string name = states.value("PLACE_NAME").asText();
        EXPECT_EQ(Items(Attr(zapl, "Name"))[at], key == "13" ? "К клиенту 'срочно'" : name);
        EXPECT_EQ(Items(Attr(zapl, "TimerType"))[at], std::to_string(states.value("TimerType").asInt32()));
        EXPECT_EQ(Items(Attr(zapl, "ISGPS"))[at], key == "13" ? "1" : "0");
        EXPECT_EQ(Items(Attr(zapl, "OF"))[at], key == "13" ? "1" : "0");
        EXPECT_EQ(Items(Attr(zapl, "isTE"))[at], key == "100" ? "0" : "1");
    }

    EXPECT_EQ(Ask(*ivanov, "ZAVI"),
              std::vector<std::string>{"ZAVI ZakazPlace=\"13;13;3;3;8;\" ZakazPlaceNext=\"3;5;8;6;100;\""});
    conn->exec("INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (2, 13)");
    EXPECT_EQ(
        Ask(*ivanov, "ZAVI"),
        std::vector<std::string>{"ZAVI ZakazPlace=\"13;13;3;3;8;2;\" ZakazPlaceNext=\"3;5;8;6;100;13;\""});
    conn->exec("DELETE FROM ZakazPlaceJavaAdd");
    EXPECT_EQ(Ask(*ivanov, "ZAVI"), std::vector<std::string>{"ZAVI ZakazPlace=\"\" ZakazPlaceNext=\"\""});
    EXPECT_NE(LogText().find("JAVA: ZAVI DRIVER=1"), std::string::npos);
}

TEST_P(DriverListsTest, ArrivalTimeChoicesFollowTheTableInArrivalOrder) {
    auto ivanov = LoggedIn("ivanov", "1111");
    EXPECT_EQ(Ask(*ivanov, "TTCG"), std::vector<std::string>{"TTCG TimeToClient=\"5;10;15;20;30;\""});
    EXPECT_NE(LogText().find("JAVA: SendTimeToClient DRIVER=1 COUNT=5"), std::string::npos);

    // A choice added later goes last, whatever place the office gives it; one removed is
    // logged once.
    conn->exec("INSERT INTO TimeToClient (TimeToClient, Pos) VALUES (3, 0)");
    conn->exec("DELETE FROM TimeToClient WHERE TimeToClient = 15");
    Step([](mobgate::k_mobgate& s) { s.Lists()->GetTimeToClienListFromDatabase(); });
    EXPECT_EQ(Ask(*ivanov, "TTCG"), std::vector<std::string>{"TTCG TimeToClient=\"5;10;20;30;3;\""});
    const std::string log = LogText();
    const auto removed = log.find("PROGRAM: TimeToClient 15 deleted");
    EXPECT_NE(removed, std::string::npos);
    EXPECT_EQ(log.find("PROGRAM: TimeToClient 15 deleted", removed + 1), std::string::npos);

    conn->exec("DELETE FROM TimeToClient");
    Step([](mobgate::k_mobgate& s) { s.Lists()->GetTimeToClienListFromDatabase(); });
    EXPECT_EQ(Ask(*ivanov, "TTCG"), std::vector<std::string>{"TTCG TimeToClient=\"\""});
}

INSTANTIATE_TEST_SUITE_P(Backends, DriverListsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
