// The drivers' server started in this process against a demo database, spoken to by
// drivers' applications on loopback: login and its refusals, keep-alive, unknown
// commands, drivers changed in the database, bad input and the stop. Both backends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mobgate/frame/settings.h"
#include "platform/db/catalogue.h"
#include "mobgate/tests/server_fixture.h"

namespace fs = std::filesystem;
using namespace dorvik;
using db::Value;

namespace {

using mobgate::testing::WaitUntil;
using Client = dorvik::test::LineClient;

std::string Auth(const std::string& login, const std::string& password, const std::string& extra = "") {
    return "AUTH JLogin=\"" + login + "\" JPassword=\"" + password + "\"" + extra;
}

// The connection stays and the login is answered once. A driver let in may be sent what
// the server's timers push to every driver (announcements, messages) meanwhile.
bool StaysWithoutASecondAnswer(Client& c, int ms = 400) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !c.closedAlready())
        if (c.ReadLine(20).rfind("AUTH", 0) == 0) return false;
    return !c.closedAlready();
}

class DriverPortTest : public mobgate::testing::ServerFixture {
protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] { Prepare(*conn); });
    }
    // Changes the demo database before the server first reads it.
    virtual void Prepare(db::Connection&) {}

    long long Online(const std::string& login) {
        return Scalar("SELECT P.isOnline FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver WHERE D.JLogin = ?",
                      {Value(login)});
    }
};

TEST_P(DriverPortTest, LoginAnswersEveryCaseTheApplicationCanMeet) {
    struct Case {
        const char* what;
        std::string line;
        std::string answer;
        bool closes;
    } cases[] = {
        {"good credentials", Auth("ivanov", "1111", " VersionProtocol=\"1.5.1\" ClientType=\"1\" Version=\"3.1\""),
         "AUTH ret=\"OK\"", false},
        {"no version, no type: 1.5.1 and type 1", Auth("petrov", "2222  "), "AUTH ret=\"OK\"", false},
        {"wrong password", Auth("ivanov", "1112"), "AUTH ret=\"Неверный логин или пароль\"", true},
        {"login in another case", Auth("IVANOV", "1111"), "AUTH ret=\"Неверный логин или пароль\"", true},
        {"empty login", Auth("", ""), "AUTH ret=\"Неверный логин или пароль\"", true},
        {"banned", Auth("sidorov", "3333"), "AUTH ret=\"Вы заблокированы. Причина: жалобы клиентов\"", false},
        {"dismissed", Auth("kuznetsov", "4444"), "AUTH ret=\"Вы уволены. Обратитесь к диспетчеру\"", false},
        {"disabled version", Auth("smirnov", "5555", " VersionProtocol=\"1.4.0\""),
         "AUTH ret=\"Эта версия программы не поддерживается. Обновите программу\"", true},
        {"unknown version", Auth("smirnov", "5555", " VersionProtocol=\"9.9\""),
         "AUTH ret=\"Эта версия программы не поддерживается. Обновите программу\"", true},
        {"disabled client type", Auth("smirnov", "5555", " ClientType=\"3\""),
         "AUTH ret=\"Этот тип программы не поддерживается\"", true},
        {"unknown client type", Auth("smirnov", "5555", " ClientType=\"77\""),
         "AUTH ret=\"Этот тип программы не поддерживается\"", true},
    };
    std::vector<std::unique_ptr<Client>> open;
    for (const auto& c : cases) {
        auto client = std::make_unique<Client>(port);
        ASSERT_EQ(client->ReadLine(), "+OK JAVA server ready") << c.what;
        client->Line(c.line);
        EXPECT_EQ(client->ReadLine(), c.answer) << c.what;
        if (c.closes)
            EXPECT_TRUE(client->Closed()) << c.what;
        else
            EXPECT_TRUE(StaysWithoutASecondAnswer(*client)) << c.what;
        open.push_back(std::move(client));
    }
    // The accepted login is recorded; the banned driver is not bound to his connection.
    EXPECT_TRUE(WaitUntil([&] { return Online("ivanov") == 1; }));
    EXPECT_EQ(Scalar("SELECT P.LastVersion = '3.1' FROM DriversPlace P WHERE P.Driver = 1"), 1);
    open[5]->Line("INFO");
    EXPECT_EQ(open[5]->ReadLine(), "-ERR ret=\"sorry, server is down...\"");
    EXPECT_TRUE(open[5]->Closed());
}

TEST_P(DriverPortTest, ASecondLoginClosesTheFirstConnection) {
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("ivanov", "1111");
    EXPECT_TRUE(first->Closed());
    second->Line("NOOP K=\"42\"");
    EXPECT_EQ(second->ReadLine(), "NOOP K=\"42\"");
    // The close of the old connection must not take the new session offline.
    EXPECT_TRUE(WaitUntil([&] { return Online("ivanov") == 1; }));
}

TEST_P(DriverPortTest, TheConnectedCountFollowsLoginsReloginsAndCloses) {
    // The running count belongs to the main thread; other threads read its published copy.
    auto counted = [](int n) { return WaitUntil([n] { return mobgate::Server().ConnectedDriversCount == n; }); };
    auto first = LoggedIn("ivanov", "1111");
    auto second = LoggedIn("ivanov", "1111");
    auto petrov = LoggedIn("petrov", "2222");
    EXPECT_TRUE(first->Closed());
    EXPECT_TRUE(counted(2));
    // Petrov logs in on ivanov's connection: ivanov is released, petrov's own connection closed.
    // What the server pushes meanwhile (an announcement, a message) is passed over.
    auto authAnswer = [](Client& c) {
        std::string l = c.ReadLine(5000);
        while (!l.empty() && l.rfind("AUTH", 0) != 0) l = c.ReadLine(5000);
        return l;
    };
    second->Line(Auth("petrov", "2222"));
    EXPECT_EQ(authAnswer(*second), "AUTH ret=\"OK\"");
    EXPECT_TRUE(petrov->Closed());
    EXPECT_TRUE(counted(1));
    // A refused login on a connection with a session ends both.
    second->Line(Auth("petrov", "wrong"));
    EXPECT_EQ(authAnswer(*second), "AUTH ret=\"Неверный логин или пароль\"");
    EXPECT_TRUE(second->Closed());
    EXPECT_TRUE(counted(0));
    auto again = LoggedIn("petrov", "2222");
    EXPECT_TRUE(counted(1));
    again.reset();
    EXPECT_TRUE(counted(0));
}

TEST_P(DriverPortTest, CommandsOutsideTheTableAndBeforeLogin) {
    auto driver = LoggedIn("petrov", "2222");
    for (const char* line : {"ZZZZ", "noop", "QUEU", "AB", ""}) {
        driver->Line(line);
        EXPECT_EQ(driver->ReadLine(), "NEWR ret=\"Неизвестная команда\"") << line;
    }
    driver->Line("TOPX whatever");
    driver->Line("NOOP");
    EXPECT_TRUE(driver->Quiet());

    Client stranger(port);
    ASSERT_EQ(stranger.ReadLine(), "+OK JAVA server ready");
    stranger.Line("TOPS");
    stranger.Line("NOOP K=\"1\"");
    EXPECT_TRUE(stranger.Quiet());
    stranger.Line("INFO");
    EXPECT_EQ(stranger.ReadLine(), "-ERR ret=\"sorry, server is down...\"");
    EXPECT_TRUE(stranger.Closed());
}

TEST_P(DriverPortTest, DriversChangedInTheDatabaseLogInWithTheirNewCredentialsOnly) {
    const Value later(db::Now());
    conn->exec("UPDATE DRIVERS SET JPassword = '9999', DateUpdate = ? WHERE JLogin = 'petrov'", {later});
    conn->exec("UPDATE DRIVERS SET JLogin = 'smirnov2', DateUpdate = ? WHERE JLogin = 'smirnov'", {later});
    conn->exec("DELETE FROM DRIVERS WHERE JLogin = 'ivanov'");
    auto answer = [&](const std::string& login, const std::string& password) {
        Client c(port);
        c.ReadLine();
        c.Line(Auth(login, password));
        return c.ReadLine();
    };
    EXPECT_TRUE(WaitUntil([&] { return answer("petrov", "9999") == "AUTH ret=\"OK\""; }));
    EXPECT_TRUE(WaitUntil([&] { return answer("smirnov2", "5555") == "AUTH ret=\"OK\""; }));
    EXPECT_TRUE(WaitUntil([&] { return answer("ivanov", "1111") != "AUTH ret=\"OK\""; }));
    const std::string refused = "AUTH ret=\"Неверный логин или пароль\"";
    EXPECT_EQ(answer("petrov", "2222"), refused);
    EXPECT_EQ(answer("smirnov", "5555"), refused);
    EXPECT_EQ(answer("ivanov", "1111"), refused);
    // The password is named in the log as changed, never written into it.
    std::string log;
    for (auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("k_mobgate", 0) == 0) {
            std::ifstream f(e.path());
            log.assign(std::istreambuf_iterator<char>(f), {});
        }
    }
    EXPECT_NE(log.find("change password"), std::string::npos);
    EXPECT_EQ(log.find("9999"), std::string::npos);
    EXPECT_EQ(log.find("2222"), std::string::npos);
}

TEST_P(DriverPortTest, ALoginChangedInTheDriverCardIsRefusedOnTheNextDriversPass) {
    // The card's way: the driver's row read with P_DRIVERS 5, every personal field put back
    // with P_DRIVERS 2, the login changed.
    const long long key = Scalar("SELECT UniKey FROM DRIVERS WHERE JLogin = 'smirnov'");
    ASSERT_GT(key, 0);
    {
        Client before(port);
        before.ReadLine();
        before.Line(Auth("smirnov", "5555"));
        ASSERT_EQ(before.ReadLine(), "AUTH ret=\"OK\"");
    }
    db::Call read("P_DRIVERS");
    read.set("@R", 5).set("@UniKey", key);
    const db::Recordset row = conn->open(read);
    ASSERT_FALSE(row.empty());
    db::Call save("P_DRIVERS");
    save.set("@R", 2).set("@UNIKEY", key);
    for (const db::ParamDecl& d : db::Catalogue::Instance().find("P_DRIVERS")->params) {
        const std::string column = d.name.substr(1);
        if (d.name != "@R" && d.name != "@UniKey" && d.name != "@UNIKEY" && row.hasColumn(column)) save.set(d.name, row[column]);
    }
    save.set("@JLogin", "smirnov_new");
    conn->execute(save);
    ASSERT_EQ(Text("SELECT JPassword FROM DRIVERS WHERE JLogin = 'smirnov_new'"), "5555");

    Step([](mobgate::k_mobgate& s) { s.UpdateDriversFromDataBase(); });
    auto answer = [&](const std::string& login) {
        Client c(port);
        c.ReadLine();
        c.Line(Auth(login, "5555"));
        return c.ReadLine();
    };
    // The pass just run may share its second with the write; the next timed pass takes it then.
    EXPECT_TRUE(WaitUntil([&] { return answer("smirnov_new") == "AUTH ret=\"OK\""; }));
    EXPECT_EQ(answer("smirnov"), "AUTH ret=\"Неверный логин или пароль\"");
}

// Journal every login, so the count of journal rows shows that no queued write was lost.
class BadInputTest : public DriverPortTest {
protected:
    void Prepare(db::Connection& c) override { c.exec("UPDATE PROPERTIES SET JJournalLogin = 1"); }
};

TEST_P(BadInputTest, GarbageHugeLinesAndConnectionStormsLeaveTheOthersServed) {
    auto steady = LoggedIn("ivanov", "1111");
    int logins = 1;

    std::mt19937 rng(12345);
    for (int i = 0; i < 20; ++i) {
        Client noise(port);
        std::string bytes(4096, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        noise.Send(bytes + "\r\n");
    }
    {
        Client huge(port);
        huge.ReadLine();
        huge.Send(std::string(1 << 20, 'A'));
        EXPECT_TRUE(huge.Closed());
    }
    {
        std::vector<std::unique_ptr<Client>> storm;
        for (int i = 0; i < 2000; ++i) storm.push_back(std::make_unique<Client>(port));
    }
    {
        // One login sent a byte at a time.
        Client slow(port);
        slow.ReadLine();
        std::string line = Auth("petrov", "2222") + "\r\n";
        for (char ch : line) {
            slow.Send(std::string(1, ch));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(slow.ReadLine(), "AUTH ret=\"OK\"");
        ++logins;
    }
    steady->Line("NOOP K=\"still\"");
    EXPECT_EQ(steady->ReadLine(), "NOOP K=\"still\"");
    for (int i = 0; i < 30; ++i) {
        auto again = LoggedIn("smirnov", "5555");
        ++logins;
    }
    EXPECT_TRUE(WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM DriverJournal WHERE JournalType = 1") == logins;
    }));
    EXPECT_TRUE(WaitUntil([&] { return Online("smirnov") == 0; }));
    EXPECT_EQ(Online("ivanov"), 1);
}

// The most talkative log level, where every received line is written.
class LogTest : public DriverPortTest {
protected:
    void Configure(mobgate::IniSettings& s) override { s.AdvancedLog = 2; }
    void Prepare(db::Connection& c) override {
        c.exec("UPDATE DRIVERS SET JPassword = 'Zq8#pw' WHERE JLogin = 'petrov'");
    }
    std::string DayLog() {
        for (auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind("k_mobgate", 0) == 0) {
                std::ifstream f(e.path());
                return std::string(std::istreambuf_iterator<char>(f), {});
            }
        }
        return "";
    }
};

TEST_P(LogTest, PasswordsNeverReachTheLog) {
    auto ok = LoggedIn("petrov", "Zq8#pw");
    Client wrong(port);
    wrong.ReadLine();
    wrong.Line(Auth("petrov", "Wr0ng!pw"));
    EXPECT_EQ(wrong.ReadLine(), "AUTH ret=\"Неверный логин или пароль\"");
    ok->Line("XXXX JPassword=\"Zq8#pw\"");
    EXPECT_EQ(ok->ReadLine(), "NEWR ret=\"Неизвестная команда\"");
    mobgate::ProgramStop();
    started = false;
    const std::string log = DayLog();
    EXPECT_NE(log.find("JAVA: AUTH:petrov"), std::string::npos);
    EXPECT_NE(log.find("JAVA: IN CMD s="), std::string::npos);
    EXPECT_EQ(log.find("Zq8#pw"), std::string::npos);
    EXPECT_EQ(log.find("Wr0ng!pw"), std::string::npos);
}

TEST_P(LogTest, LoginsCutAnywhereAreTracedWholeAndMasked) {
    {
        // The password starts a segment of its own.
        Client c(port);
        c.ReadLine();
        c.Send("AUTH JLogin=\"petrov\" JPassword=\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        c.Send("Zq8#pw\"\r\n");
        EXPECT_EQ(c.ReadLine(), "AUTH ret=\"OK\"");
    }
    {
        Client c(port);
        c.ReadLine();
        for (char ch : Auth("petrov", "Zq8#pw") + "\r\n") {
            c.Send(std::string(1, ch));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(c.ReadLine(), "AUTH ret=\"OK\"");
    }
    mobgate::ProgramStop();
    started = false;
    const std::string log = DayLog();
    EXPECT_EQ(log.find("Zq8"), std::string::npos);
    EXPECT_EQ(log.find("#pw"), std::string::npos);
    std::size_t whole = 0;
    for (std::size_t at = 0; (at = log.find("onReadable line complete [AUTH JLogin=\"petrov\" JPassword=\"***\"]", at)) !=
                             std::string::npos;
         ++at)
        ++whole;
    EXPECT_EQ(whole, 2u);
}

class KeepAliveTest : public DriverPortTest {
protected:
    void Configure(mobgate::IniSettings& s) override {
        s.NOOPINTERVAL = 1;
        s.NOOPINTERVALCOUNT = 2;
        // Only keep-alives reach the drivers: no status refresh tells them of their logins.
        s.StatusDriversTimeInterval = 3600;
        mobgate::g_delayedTimersDueMs = 100;
    }
    // No order of the demo city is offered in between, nor held by the drivers.
    void Prepare(db::Connection& c) override {
        c.exec("DELETE FROM base");
        c.exec("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
    }
};

TEST_P(KeepAliveTest, ASilentDriverGetsTwoKeepAlivesThenIsDisconnectedAndOffline) {
    auto silent = LoggedIn("ivanov", "1111");
    auto talker = LoggedIn("petrov", "2222");
    ASSERT_TRUE(WaitUntil([&] { return Online("ivanov") == 1; }));
    std::thread answer([&] {
        // The other driver answers every keep-alive and stays.
        for (int i = 0; i < 5; ++i) {
            if (talker->ReadLine(3000) == "NOOP") talker->Line("NOOP");
        }
    });
    EXPECT_EQ(silent->ReadLine(5000), "NOOP");
    EXPECT_EQ(silent->ReadLine(5000), "NOOP");
    EXPECT_TRUE(silent->Closed());
    answer.join();
    EXPECT_TRUE(WaitUntil([&] { return Online("ivanov") == 0; }));
    // The keep-alives go on meanwhile: one may come before the answer, and is answered.
    talker->Line("NOOP K=\"1\"");
    std::string got = talker->ReadLine(3000);
    for (int i = 0; i < 5 && got == "NOOP"; ++i) {
        talker->Line("NOOP");
        got = talker->ReadLine(3000);
    }
    EXPECT_EQ(got, "NOOP K=\"1\"");
}

TEST_P(DriverPortTest, StopTellsEveryDriverAndTakesThemOffline) {
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    ASSERT_TRUE(WaitUntil([&] { return Online("ivanov") == 1 && Online("petrov") == 1; }));
    mobgate::ProgramStop();
    started = false;
    for (auto* c : {a.get(), b.get()}) {
        EXPECT_EQ(c->ReadLine(), "MSGS Message=\"Сервер перезапускается, подключитесь через минуту\"");
        EXPECT_TRUE(c->Closed());
    }
    EXPECT_EQ(Online("ivanov"), 0);
    EXPECT_EQ(Online("petrov"), 0);
}

// The driver port and the statistics port in one server.
class TwoPortsTest : public DriverPortTest {
protected:
    void Configure(mobgate::IniSettings& s) override {
        statPort = test::FreeLoopbackPort();
        s.TCPStatPort = statPort;
        s.TCPStatPassword = "stat-pw";
    }
    static bool Reachable(const char* address, int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    int statPort = 0;
};

TEST_P(TwoPortsTest, TheStatisticsPortListensOnTheDriverPortsAddressOnly) {
    ASSERT_TRUE(WaitUntil([&] { return Reachable("127.0.0.1", statPort); }));
    // Every 127.x address is this machine: a port bound to all addresses answers there too.
    EXPECT_FALSE(Reachable("127.0.0.2", statPort));
    EXPECT_FALSE(Reachable("127.0.0.2", port));
}

// Each port wakes the main worker thread on its own: lines of both, arriving together
// over and over, are all answered at once, none left for a later timer pass.
TEST_P(TwoPortsTest, LinesOfBothPortsArrivingTogetherAreAllAnswered) {
    ASSERT_TRUE(WaitUntil([&] { return Reachable("127.0.0.1", statPort); }));
    auto driver = LoggedIn("ivanov", "1111");
    Client monitor(statPort);
    monitor.Line("{\"CMD\":\"AUTH\",\"PWD\":\"stat-pw\"}");
    ASSERT_EQ(monitor.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}");
    for (int i = 0; i < 200; ++i) {
        const std::string k = std::to_string(i);
        std::thread statSide([&] { monitor.Line("{\"CMD\":\"NOOP\"}"); });
        driver->Line("NOOP K=\"" + k + "\"");
        statSide.join();
        // Far shorter than any timer of the server, far longer than an answer takes.
        ASSERT_EQ(driver->ReadLine(3000), "NOOP K=\"" + k + "\"");
        ASSERT_EQ(monitor.ReadLine(3000), "{\"CMD\":\"NOOP\"}");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoPortsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DriverPortTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, BadInputTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, LogTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, KeepAliveTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
