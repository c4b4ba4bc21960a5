// The drivers' server started in this process against a demo database, spoken to by
// drivers' applications on loopback: login and its refusals, keep-alive, unknown
// commands, drivers changed in the database, bad input and the stop. Both backends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/P_DRIVERS.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/settings.h"
#include "mobgate/tests/server_fixture.h"
#include "platform/db/catalogue.h"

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
// The database layer's clock, stopped, stepped by the test through what is returned (the
// server's threads read it meanwhile).
std::shared_ptr<std::atomic<std::int64_t>> StepClock() {
    auto now = std::make_shared<std::atomic<std::int64_t>>(db::Now().secs);
    db::SetClock([now] { return db::DateTime{now->load()}; });
    return now;
}

bool StaysWithoutASecondAnswer(Client& c, int ms = 400) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !c.closedAlready())
        if (c.ReadLine(20).rfind("AUTH", 0) == 0)
            return false;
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

    // The answer to a login on a connection of its own, from `from` (null: the client's default).
    std::string Answer(const std::string& login, const std::string& password, const char* from = nullptr) {
        Client c(port, from);
        c.ReadLine();
        c.Line(Auth(login, password));
        return c.ReadLine();
    }

    long long Online(const std::string& login) {
        return Scalar(
            "SELECT P.isOnline FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver WHERE D.JLogin = ?",
            {Value(login)});
    }
};

TEST_P(DriverPortTest, LoginAnswersEveryCaseTheApplicationCanMeet) {
    // `why`: the reason the day log gives at its lowest level for a refusal.
    struct Case {
        const char* what;
        std::string line;
        std::string answer;
        bool closes;
        std::string why;
    } cases[] = {
        {"good credentials",
         Auth("ivanov", "1111", " VersionProtocol=\"1.5.1\" ClientType=\"1\" Version=\"3.1\""),
         "AUTH ret=\"OK\"", false, ""},
        {"no version, no type: 1.5.1 and type 1", Auth("petrov", "2222  "), "AUTH ret=\"OK\"", false, ""},
        {"wrong password", Auth("ivanov", "1112"), "AUTH ret=\"Неверный логин или пароль\"", true,
         "ivanov from 127.0.0.22: wrong or no password"},
        {"login in another case", Auth("IVANOV", "1111"), "AUTH ret=\"Неверный логин или пароль\"", true,
         "IVANOV from 127.0.0.23: no driver has this login"},
        {"empty login", Auth("", ""), "AUTH ret=\"Неверный логин или пароль\"", true,
         " from 127.0.0.24: no login given"},
        {"banned", Auth("sidorov", "3333"), "AUTH ret=\"Вы заблокированы. Причина: жалобы клиентов\"", false,
         "sidorov from 127.0.0.25: banned, driver "},
        {"dismissed", Auth("kuznetsov", "4444"), "AUTH ret=\"Вы уволены. Обратитесь к диспетчеру\"", false,
         "kuznetsov from 127.0.0.26: dismissed, driver "},
        {"disabled version", Auth("smirnov", "5555", " VersionProtocol=\"1.4.0\""),
         "AUTH ret=\"Эта версия программы не поддерживается. Обновите программу\"", true,
         "smirnov from 127.0.0.27: protocol version 1.4.0 not enabled"},
        {"unknown version", Auth("smirnov", "5555", " VersionProtocol=\"9.9\""),
         "AUTH ret=\"Эта версия программы не поддерживается. Обновите программу\"", true,
         "smirnov from 127.0.0.28: protocol version 9.9 not enabled"},
        {"disabled client type", Auth("smirnov", "5555", " ClientType=\"3\""),
         "AUTH ret=\"Этот тип программы не поддерживается\"", true,
         "smirnov from 127.0.0.29: client type 3 not enabled"},
        {"unknown client type", Auth("smirnov", "5555", " ClientType=\"77\""),
         "AUTH ret=\"Этот тип программы не поддерживается\"", true,
         "smirnov from 127.0.0.30: client type 77 not enabled"},
    };
    std::vector<std::unique_ptr<Client>> open;
    int from = 20;
    for (const auto& c : cases) {
        // Each from an address of its own: the log's limit per address does not leave a reason out.
        const std::string address = "127.0.0." + std::to_string(from++);
        auto client = std::make_unique<Client>(port, address.c_str());
        ASSERT_EQ(client->ReadLine(), "+OK JAVA server ready") << c.what;
        client->Line(c.line);
        EXPECT_EQ(client->ReadLine(), c.answer) << c.what;
        if (c.closes)
            EXPECT_TRUE(client->Closed()) << c.what;
        else
            EXPECT_TRUE(StaysWithoutASecondAnswer(*client)) << c.what;
        open.push_back(std::move(client));
    }
    const std::string log = LogText();
    for (const auto& c : cases) {
        if (!c.why.empty()) {
            EXPECT_NE(log.find("JAVA: AUTH refused: " + c.why), std::string::npos) << c.what;
        }
    }
    EXPECT_EQ(log.find("JAVA: AUTH refused: ivanov from 127.0.0.20"), std::string::npos);
    EXPECT_EQ(log.find("JAVA: AUTH refused: petrov"), std::string::npos);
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
    auto counted = [](int n) {
        return WaitUntil([n] { return mobgate::Server().Port().ConnectedCount() == n; });
    };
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
    // A free driver without an order: the drivers pass has nothing to tell him, so every
    // line he gets answers one he sent (a demo driver on an order this server never read
    // is told once a second that he is not free).
    auto driver = LoggedIn("novikov", "1010");
    for (const char* line : {"ZZZZ", "noop", "QUEU", "AB", ""}) {
        driver->Line(line);
        EXPECT_EQ(driver->ReadLine(), "NEWR ret=\"Неизвестная команда\"") << line;
    }
    // A keep-alive's answer carries its K back without the line ends a reply cannot hold;
    // the tail of another key is no K.
    const std::pair<const char*, const char*> keepAlives[] = {
        {"NOOP X=\"1\" K=\"7\"", "NOOP K=\"7\""},
        {"NOOP K=\"a\nb\"", "NOOP K=\"ab\""},
        {"NOOP K=\"12", "NOOP K=\"12\""},
    };
    for (const auto& [line, answer] : keepAlives) {
        driver->Line(line);
        EXPECT_EQ(driver->ReadLine(), answer) << line;
    }
    driver->Line("NOOP OK=\"5\"");
    driver->Line("TOPX whatever");
    driver->Line("NOOP");
    EXPECT_EQ(Sync(*driver), std::vector<std::string>{}) << "no answer to TOPX nor to a NOOP without K";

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
    // Two drivers' passes later the changes are read (guessing meanwhile would lock the
    // logins).
    const int passes = mobgate::Server().DriversPasses();
    ASSERT_TRUE(WaitUntil([&] { return mobgate::Server().DriversPasses() >= passes + 2; }));
    EXPECT_EQ(answer("petrov", "9999"), "AUTH ret=\"OK\"");
    EXPECT_EQ(answer("smirnov2", "5555"), "AUTH ret=\"OK\"");
    EXPECT_NE(answer("ivanov", "1111"), "AUTH ret=\"OK\"");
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
    // A password would stand as a number of its own: the database's name and port in the
    // connection line may hold the same digits.
    auto written = [&](const std::string& password) {
        for (auto at = log.find(password); at != std::string::npos; at = log.find(password, at + 1)) {
            const std::size_t end = at + password.size();
            if ((at == 0 || !std::isdigit(static_cast<unsigned char>(log[at - 1]))) &&
                (end == log.size() || !std::isdigit(static_cast<unsigned char>(log[end]))))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(written("9999"));
    EXPECT_FALSE(written("2222"));
}

TEST_P(DriverPortTest, ALoginChangedInTheDriverCardIsRefusedOnTheNextDriversPass) {
    // The card's way: the driver's row read with P_DRIVERS One, every personal field put back
    // with P_DRIVERS Save, the login changed.
    const long long key = Scalar("SELECT UniKey FROM DRIVERS WHERE JLogin = 'smirnov'");
    ASSERT_GT(key, 0);
    {
        Client before(port);
        before.ReadLine();
        before.Line(Auth("smirnov", "5555"));
        ASSERT_EQ(before.ReadLine(), "AUTH ret=\"OK\"");
    }
    db::Call read("P_DRIVERS");
    read.set("@R", proc::P_DRIVERS::One).set("@UniKey", key);
    const db::Recordset row = conn->open(read);
    ASSERT_FALSE(row.empty());
    db::Call save("P_DRIVERS");
    save.set("@R", proc::P_DRIVERS::Save).set("@UNIKEY", key);
    for (const db::ParamDecl& d : db::Catalogue::Instance().find("P_DRIVERS")->params) {
        const std::string column = d.name.substr(1);
        if (d.name != "@R" && d.name != "@UniKey" && d.name != "@UNIKEY" && row.hasColumn(column))
            save.set(d.name, row[column]);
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

TEST_P(DriverPortTest, DriversBehindOneAddressStillLogInOnceItsGuessesLockIt) {
    // A carrier's or an office's one address: ivanov has worked from it, twenty stale
    // passwords of others fail from it, and it locks for further guesses.
    const char* shared = "127.0.0.60";
    auto answer = [&](const std::string& login, const std::string& password) {
        return Answer(login, password, shared);
    };
    ASSERT_EQ(answer("ivanov", "1111"), "AUTH ret=\"OK\"");
    const std::string refused = "AUTH ret=\"Неверный логин или пароль\"";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(answer("stale" + std::to_string(i), "x"), refused);
    EXPECT_EQ(answer("ivanov", "1111"), "AUTH ret=\"OK\"") << "a driver who worked from the address";
    EXPECT_EQ(answer("petrov", "2222"), refused) << "an account new to the address";
    EXPECT_EQ(Answer("petrov", "2222", "127.0.0.61"), "AUTH ret=\"OK\"");
}

// The drivers timer at the office's default period: only the passes the test runs read
// the drivers meanwhile.
class DriversPassTest : public DriverPortTest {
  protected:
    void Configure(mobgate::IniSettings& s) override { s.UpdateDriversTimeInterval = 60; }
};

TEST_P(DriversPassTest, DriversWrittenWhileAPassReadsAreLetInByALaterPass) {
    // A write is stamped when it runs and seen when it commits: under load it may wait
    // behind other writers in between, and a drivers pass that begins meanwhile cannot see
    // it. The next pass must still take it, though its stamp is older than that pass.
    FreezeClock();
    auto writer = database->connect();
    {
        db::Transaction tx(*writer);
        writer->exec(
            "INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES ('Latecomer', 'latecomer', "
            "'7777', ?)",
            {Value(db::Now())});
        writer->exec("UPDATE DRIVERS SET JPassword = '5556', DateUpdate = ? WHERE JLogin = 'smirnov'",
                     {Value(db::Now())});
        Advance(30);
        Step([](mobgate::k_mobgate& s) { s.UpdateDriversFromDataBase(); });
        tx.commit();
    }
    Advance(1);
    Step([](mobgate::k_mobgate& s) { s.UpdateDriversFromDataBase(); });
    EXPECT_EQ(Answer("latecomer", "7777"), "AUTH ret=\"OK\"");
    EXPECT_EQ(Answer("smirnov", "5556"), "AUTH ret=\"OK\"");
    EXPECT_EQ(Answer("smirnov", "5555"), "AUTH ret=\"Неверный логин или пароль\"");
    EXPECT_EQ(LogText().find("no driver has this login"), std::string::npos);
}

// The database cannot give the drivers when the server starts (here their table is away).
class DriversReadLateTest : public DriversPassTest {
  protected:
    void Prepare(db::Connection& c) override { c.exec("ALTER TABLE DRIVERS RENAME TO DRIVERS_AWAY"); }
};

TEST_P(DriversReadLateTest, LoginsBeforeTheFirstDriversReadNeitherLockTheirAddressNorWaitAPeriod) {
    // The other backend's run may have spent this second's log lines of the address.
    sk::ResetLimitedLog();
    const char* shared = "127.0.0.70";
    auto answer = [&](const std::string& login, const std::string& password) {
        return Answer(login, password, shared);
    };
    const std::string refused = "AUTH ret=\"Неверный логин или пароль\"";
    for (int i = 0; i < 25; ++i) ASSERT_EQ(answer(i % 2 ? "ivanov" : "nobody", "1111"), refused);
    EXPECT_TRUE(WaitUntil([] {
        return LogText().find(
                   "JAVA: AUTH refused: ivanov from 127.0.0.70: the drivers are not read from the "
                   "database yet") != std::string::npos;
    }));
    Sql("ALTER TABLE DRIVERS_AWAY RENAME TO DRIVERS");
    // Read again well before the next period (a minute), however long the database takes to
    // come back for the server's connection, and nothing counted against the address or the
    // login meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return answer("ivanov", "1111") == "AUTH ret=\"OK\""; }, 40000));
    EXPECT_EQ(answer("petrov", "2222"), "AUTH ret=\"OK\"");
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
        // From an address of its own: past its share of connections it is refused, and the
        // others' connections are not.
        std::vector<std::unique_ptr<Client>> storm;
        for (int i = 0; i < 2000; ++i) storm.push_back(std::make_unique<Client>(port, "127.0.0.8"));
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
    // Ivanov holds a demo order: what the server tells him meanwhile (the free orders' list
    // refused, a message) may come before the answer.
    std::string answer = steady->ReadLine();
    for (int i = 0; i < 5 && answer.rfind("NOOP", 0) != 0; ++i) answer = steady->ReadLine();
    EXPECT_EQ(answer, "NOOP K=\"still\"");
    // As many logins as one driver is given in a minute, each written.
    for (int i = 0; i < mobgate::kLoginsPerMinute; ++i) {
        auto again = LoggedIn("smirnov", "5555");
        ++logins;
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT COUNT(*) FROM DriverJournal WHERE JournalType = 1") == logins; }));
    EXPECT_TRUE(WaitUntil([&] { return Online("smirnov") == 0; }));
    EXPECT_EQ(Online("ivanov"), 1);
}

// The most talkative log level, where every received line is written.
class LogTest : public DriverPortTest {
  protected:
    void Configure(mobgate::IniSettings& s) override { s.AdvancedLog = 2; }
    void Prepare(db::Connection& c) override {
        c.exec("UPDATE DRIVERS SET JPassword = 'Zq8#pw' WHERE JLogin = 'petrov'");
        // Counts of earlier tests' lines in this second would leave these logins out.
        sk::ResetLimitedLog();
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
    for (std::size_t at = 0;
         (at = log.find("onReadable line complete [AUTH JLogin=\"petrov\" JPassword=\"***\"]", at)) !=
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
            if (talker->ReadLine(3000) == "NOOP")
                talker->Line("NOOP");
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
    // The demo has both on line already: off line first, the wait below sees the logins'
    // own marks written (a writer of the server is connected when the stop comes).
    Sql("UPDATE DriversPlace SET isOnline = 0 WHERE Driver IN "
        "(SELECT UniKey FROM DRIVERS WHERE JLogin IN ('ivanov', 'petrov'))");
    auto a = LoggedIn("ivanov", "1111");
    auto b = LoggedIn("petrov", "2222");
    ASSERT_TRUE(WaitUntil([&] { return Online("ivanov") == 1 && Online("petrov") == 1; }));
    mobgate::ProgramStop();
    started = false;
    // Both are busy in the demo: a drivers pass run since the login told them why they get
    // no orders, and the stop's notice comes behind it, the last line before the close.
    const std::string notFree = "NEWR ret=\"Вы не можете получать заказы. Вы не свободны\"";
    for (auto* c : {a.get(), b.get()}) {
        std::string line = c->ReadLine();
        while (line == notFree) line = c->ReadLine();
        EXPECT_EQ(line, "MSGS Message=\"Сервер перезапускается, подключитесь через минуту\"");
        EXPECT_EQ(c->ReadLine(), "") << "nothing after the notice";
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
    // A driver the demo leaves free: nothing of an order of his comes between the answers.
    auto driver = LoggedIn("novikov", "1010");
    Sync(*driver);  // what his login tells him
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

// A stranger guessing a driver's password reconnects after every refusal: failures are
// counted per login and address, so a stranger locks himself out, never the owner at his
// own address; a locked login is refused without its password being looked at (a right
// guess then tells nothing); the lock grows; an empty password never logs in.
TEST_P(DriverPortTest, PasswordGuessesAreBoundedAndTheOwnerStillLogsInAndWorks) {
    auto now = StepClock();
    const std::string refused = "AUTH ret=\"Неверный логин или пароль\"";
    auto attempt = [&](const char* from, const std::string& login, const std::string& password) {
        Client c(port, from);
        c.ReadLine();
        c.Line(Auth(login, password));
        return c.ReadLine();
    };
    auto ownersRoad = [&](const std::string& login, const std::string& password) {
        auto owner = LoggedIn(login, password);
        owner->Line("INFO");
        owner->Line("NOOP K=\"road\"");
        const std::vector<std::string> lines = Sync(*owner);
        EXPECT_FALSE(lines.empty()) << "no INFO answer";
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "NOOP K=\"road\"") != lines.end());
    };
    for (const char* stranger : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(attempt(stranger, "ivanov", "guess" + std::to_string(i)), refused);
        EXPECT_EQ(attempt(stranger, "ivanov", "1111"), refused)
            << stranger << ": locked, the right guess is not tried";
    }
    ownersRoad("ivanov", "1111");

    // One address across logins: locked for every login after twenty failures.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(attempt("127.0.0.5", "nobody" + std::to_string(i), "x"), refused);
    EXPECT_EQ(attempt("127.0.0.5", "petrov", "2222"), refused);
    ownersRoad("petrov", "2222");

    // The lock grows: one guess after the first minute locks for two.
    *now += 61;
    EXPECT_EQ(attempt("127.0.0.2", "ivanov", "guess5"), refused);
    *now += 61;
    EXPECT_EQ(attempt("127.0.0.2", "ivanov", "1111"), refused);
    *now += 60;
    EXPECT_EQ(attempt("127.0.0.2", "ivanov", "1111"), "AUTH ret=\"OK\"");

    // A driver row without a password: neither an empty one nor none logs in.
    const Value later(db::DateTime{*now + 1});
    conn->exec("UPDATE DRIVERS SET JPassword = '', DateUpdate = ? WHERE JLogin = 'smirnov'", {later});
    const int passes = mobgate::Server().DriversPasses();
    ASSERT_TRUE(WaitUntil([&] { return mobgate::Server().DriversPasses() >= passes + 2; }));
    EXPECT_EQ(attempt("127.0.0.6", "smirnov", ""), refused);
    EXPECT_EQ(attempt("127.0.0.6", "smirnov", "   "), refused);
    {
        Client c(port, "127.0.0.6");
        c.ReadLine();
        c.Line("AUTH JLogin=\"smirnov\"");
        EXPECT_EQ(c.ReadLine(), refused);
    }
    EXPECT_EQ(attempt("127.0.0.6", "smirnov", "5555"), refused) << "the old password is gone";
}

// A crowd guessing a driver's password from ten addresses locks each of them and, for new
// addresses, the login; the driver at the address he last logged in from logs in and works.
TEST_P(DriverPortTest, ACrowdOfGuessersNeverLocksTheDriverOutAtHisOwnAddress) {
    StepClock();
    const std::string refused = "AUTH ret=\"Неверный логин или пароль\"";
    auto attempt = [&](const std::string& from, const std::string& password) {
        Client c(port, from.c_str());
        c.ReadLine();
        c.Line(Auth("petrov", password));
        return c.ReadLine();
    };
    EXPECT_EQ(attempt("127.0.0.1", "2222"), "AUTH ret=\"OK\"");
    for (int a = 20; a < 30; ++a)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(attempt("127.0.0." + std::to_string(a), "guess" + std::to_string(i)), refused);
    EXPECT_EQ(attempt("127.0.0.20", "2222"), refused) << "a guesser's address";
    EXPECT_EQ(attempt("127.0.0.40", "2222"), refused) << "a new address while the crowd's lock holds";
    auto owner = LoggedIn("petrov", "2222");
    owner->Line("NOOP K=\"own\"");
    const std::vector<std::string> lines = Sync(*owner);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "NOOP K=\"own\"") != lines.end());
}

// A connection that has not logged in within its time is closed whatever it sends (a
// keep-alive line every moment included); a driver who logged in stays.
TEST_P(DriverPortTest, AConnectionThatNeverLogsInIsClosedAtTheLoginTime) {
    mobgate::Server().Port().SetLoginTimeout(1);
    struct Back {
        ~Back() { mobgate::Server().Port().SetLoginTimeout(mobgate::kLoginTimeout); }
    } back;
    auto driver = LoggedIn("petrov", "2222");
    Client stranger(port, "127.0.0.2");
    stranger.ReadLine();
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        stranger.Send("TOPX\r\n");
        driver->Send("TOPX\r\n");
        closed = stranger.Closed(50);
    }
    EXPECT_TRUE(closed);
    driver->Line("NOOP K=\"here\"");
    const std::vector<std::string> lines = Sync(*driver);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "NOOP K=\"here\"") != lines.end());
}

// The statistics port's one password: an address is locked after a few failures and,
// spread over many addresses, the password itself for a while; the monitor at its own
// address is served after a stranger's attack.
TEST_P(TwoPortsTest, StatisticsPasswordGuessesAreBounded) {
    ASSERT_TRUE(WaitUntil([&] { return Reachable("127.0.0.1", statPort); }));
    auto now = StepClock();
    const std::string ok = "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}",
                      wrong = "{   \"CMD\" : \"AUTH\",   \"RES\" : \"3\"}";
    auto attempt = [&](const char* from, const std::string& password) {
        Client c(statPort, from);
        c.Line("{\"CMD\":\"AUTH\",\"PWD\":\"" + password + "\"}");
        return c.ReadLine();
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("127.0.0.2", "guess" + std::to_string(i)), wrong);
    EXPECT_EQ(attempt("127.0.0.2", "stat-pw"), wrong) << "locked: the right guess is not tried";
    EXPECT_EQ(attempt("127.0.0.1", "stat-pw"), ok);
    Client monitor(statPort);
    monitor.Line("{\"CMD\":\"AUTH\",\"PWD\":\"stat-pw\"}");
    EXPECT_EQ(monitor.ReadLine(), ok);
    monitor.Line("{\"CMD\":\"MENU\"}");
    EXPECT_EQ(monitor.ReadLine().rfind("{\"CMD\":\"MENU\"", 0), 0u);

    // Failures from ten addresses lock the password for five minutes at every address but
    // the monitor's own.
    for (int a = 10; a < 20; ++a)
        for (int i = 0; i < 5; ++i) attempt(("127.0.0." + std::to_string(a)).c_str(), "guess");
    EXPECT_EQ(attempt("127.0.0.30", "stat-pw"), wrong);
    EXPECT_EQ(attempt("127.0.0.1", "stat-pw"), ok);
    *now += 301;
    EXPECT_EQ(attempt("127.0.0.30", "stat-pw"), ok);
}

// Strangers flooding the driver port and the statistics port with lines they may not
// send: a few day-log lines of each kind a second, and the count of the rest; the driver
// and the monitor are served meanwhile and after.
class FloodLogTest : public TwoPortsTest {
  protected:
    void Configure(mobgate::IniSettings& s) override {
        TwoPortsTest::Configure(s);
        s.AdvancedLog = 1;
    }
};

TEST_P(FloodLogTest, AFlooderLeavesABoundedNumberOfLinesASecondAndTheCountOfTheRest) {
    ASSERT_TRUE(WaitUntil([&] { return Reachable("127.0.0.1", statPort); }));
    sk::ResetLimitedLog();  // counts of earlier tests' lines from these addresses are theirs
    const std::size_t before = LogText().size();
    const int kAttempts = 400;
    std::vector<std::thread> flooders;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        flooders.emplace_back([&, from] {
            for (int i = 0; i < kAttempts; ++i) {
                Client d(port, from);
                d.Line("GARBAGE " + std::to_string(i));
                Client s(statPort, from);
                s.Line("not json " + std::to_string(i));
                d.Closed();
                s.Closed();
            }
        });
    }
    for (auto& t : flooders) t.join();
    // A driver the demo leaves free: nothing of an order of his comes between the answers.
    auto driver = LoggedIn("novikov", "1010");
    Sync(*driver);  // what his login tells him
    Client monitor(statPort);
    monitor.Line("{\"CMD\":\"AUTH\",\"PWD\":\"stat-pw\"}");
    EXPECT_EQ(monitor.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}");

    const std::vector<std::string> kinds = {"JAVA: ERROR COMMAND", "StatCommand: parse json fail."};
    std::map<std::string, std::map<std::string, int>> perSecond;  // stamp -> kind -> lines
    std::map<std::string, long long> told;                        // kind -> written or counted
    std::size_t lines = 0;
    auto read = [&] {
        const std::string log = LogText().substr(before);
        perSecond.clear();
        told.clear();
        lines = 0;
        for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = log.substr(at, end - at);
            ++lines;
            if (line.size() < 20)
                continue;  // the rest of a text with a line break inside
            const std::string stamp = line.substr(0, 19), text = line.substr(20);
            ++perSecond[stamp]["all"];
            for (const std::string& kind : kinds) {
                if (text.rfind(kind + " from 127.0.0.2: ", 0) == 0 ||
                    text.rfind(kind + " from 127.0.0.3: ", 0) == 0) {
                    told[kind] += std::stoll(text.substr(text.rfind(": ") + 2));
                } else if (text.rfind(kind, 0) == 0 &&
                           text.find(" more such lines left out") == std::string::npos) {
                    ++perSecond[stamp][kind];
                    ++told[kind];
                }
            }
        }
        return told[kinds[0]] == 2 * kAttempts && told[kinds[1]] == 2 * kAttempts;
    };
    // The counts of the last second are written once it is over: then every line of the
    // two kinds is written or counted.
    EXPECT_TRUE(WaitUntil(read)) << told[kinds[0]] << " " << told[kinds[1]];
    // Two addresses, five lines of a kind each a second (one more where a second turned
    // between the count and the stamp); all lines together within what the kinds allow.
    for (const auto& [stamp, counts] : perSecond) {
        for (const auto& [kind, n] : counts) {
            if (kind == "all")
                EXPECT_LE(n, 300) << stamp;
            else
                EXPECT_LE(n, 2 * (sk::kLimitedPerAddress + 1)) << stamp << " " << kind;
        }
    }
    // Unbounded, the flood writes some three lines for each of its 1600 connections.
    EXPECT_LT(lines, 1600u);
    driver->Line("NOOP K=\"after\"");
    EXPECT_EQ(driver->ReadLine(), "NOOP K=\"after\"");
    // The keep-alive is logged with its driver at this level, wherever it was answered.
    const std::string noopIn =
        "JAVA: NOOP IN:" + std::to_string(Scalar("SELECT UniKey FROM DRIVERS WHERE JLogin = 'novikov'"));
    EXPECT_TRUE(WaitUntil([&] { return LogText().find(noopIn + "\r\n", before) != std::string::npos; }));

    // A garbage line of 60 KB is written with its first few hundred bytes and its length.
    const std::size_t mark = LogText().size();
    {
        Client d(port, "127.0.0.4");
        d.Line(std::string(60000, 'Z'));
        d.Closed();
    }
    const std::string cut =
        "JAVA: ERROR COMMAND:" + std::string(sk::kOutsideLineBytes - 20, 'Z') + "... (60020 bytes)\r\n";
    EXPECT_TRUE(WaitUntil([&] { return LogText().find(cut, mark) != std::string::npos; }));
    EXPECT_LT(LogText().size() - mark, 2000u);
}

// A peer's flood, logged in or not: the connection's lines reach the day log within its share
// (cut, and a bounded number of bytes a second), a driver who sends nothing but unknown
// commands is closed, and an application that reconnects at once, again and again, is given
// a session (a login row, an offline row, journal entries) a bounded number of times a minute.
class DriverFloodTest : public DriverPortTest {
  protected:
    void Prepare(db::Connection& c) override {
        c.exec("UPDATE PROPERTIES SET JJournalLogin = 1, WEB_TCP_PORT = 0");
    }
    static std::uintmax_t LogBytes() { return fs::file_size(sk::GlobalLog().CurrentPath()); }
    // What `sessions` connections may add in `seconds`: each its share's burst and rate, and the
    // lines a stranger's kind may leave a second beside them.
    static std::uintmax_t Allowed(int sessions, double seconds) {
        using Share = sk::ConnectionLogShare;
        return static_cast<std::uintmax_t>(
            sessions * (Share::kBurstBytes + seconds * Share::kBytesPerSecond) + (seconds + 1) * 16 * 1024);
    }
};

TEST_P(DriverFloodTest, EachConnectionsLinesStayWithinItsShareOfTheLog) {
    sk::ResetLimitedLog();  // counts of earlier tests' lines from this address are theirs
    const std::string unknown = "NEWR ret=\"Неизвестная команда\"";
    struct Flood {
        const char* what;
        const char* login;
        const char* password;
        std::string line;
        int lines;
        bool closes;  // the server ends the connection
    } floods[] = {
        {"unknown commands after a login", "ivanov", "1111", "ZZZZ", 20000, true},
        {"long known lines after a login", "petrov", "2222",
         "GPSD STATE=\"1\" AV=\"" + std::string(10000, 'A') + "\"", 300, false},
    };
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        auto driver = LoggedIn(f.login, f.password);
        Sync(*driver);
        const std::uintmax_t before = LogBytes();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> answers;
        // In shares the worker keeps up with (a connection with half a megabyte waiting is a
        // flooder of another kind).
        // Each share's answers are read before the next is sent: bytes the server never read
        // would make its close a reset, and the answers before it would be lost.
        std::string batch;
        for (int i = 0; i < 20; ++i) batch += f.line + "\r\n";
        for (int sent = 0; sent < f.lines && !driver->closedAlready();) {
            driver->Send(batch);
            sent += 20;
            if (!f.closes)
                Sync(*driver);
            while (f.closes && static_cast<int>(answers.size()) < sent) {
                const std::string l = driver->ReadLine(5000);
                if (l.empty())
                    break;
                answers.push_back(l);
            }
        }
        if (f.closes) {
            EXPECT_TRUE(driver->Closed(5000));
            EXPECT_EQ(std::count(answers.begin(), answers.end(), unknown), mobgate::kUnknownCommandsInARow);
        } else {
            EXPECT_EQ(Sync(*driver), std::vector<std::string>{});
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(LogBytes() - before, Allowed(1, seconds)) << seconds << " s";
        // Every line of it cut to the share's length.
        const std::string log = LogText().substr(before);
        std::size_t longest = 0;
        for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
            longest = std::max(longest, end - at);
        EXPECT_LE(longest, sk::ConnectionLogShare::kLineBytes + 64);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find(" sent 32 unknown commands in a row, connection closed 127.0.0.1"), std::string::npos);
    EXPECT_NE(log.find(" left out, past its share of the log"), std::string::npos);

    // An application that logs in, floods and is closed, and at once does it again: twelve
    // sessions a minute, then the server asks it to come back later.
    SCOPED_TRACE("a reconnect loop");
    sk::ResetLimitedLog();
    const std::uintmax_t before = LogBytes();
    const auto start = std::chrono::steady_clock::now();
    std::string flood;
    for (int i = 0; i < 40; ++i) flood += "ZZZZ\r\n";
    int sessions = 0, later = 0;
    for (int round = 0; round < 60; ++round) {
        Client c(port);
        c.ReadLine();
        c.Line(Auth("smirnov", "5555"));
        const std::string answer = c.ReadLine();
        if (answer == "AUTH ret=\"OK\"") {
            ++sessions;
            c.Send(flood);
        } else if (answer == "AUTH ret=\"Сервер временно недоступен, повторите позже\"") {
            ++later;
        }
        EXPECT_TRUE(c.Closed(5000)) << round;
    }
    EXPECT_EQ(sessions, mobgate::kLoginsPerMinute);
    EXPECT_EQ(later, 60 - mobgate::kLoginsPerMinute);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(LogBytes() - before, Allowed(sessions, seconds)) << seconds << " s";
    Written();
    const std::string journal =
        "SELECT COUNT(*) FROM DriverJournal J JOIN DRIVERS D ON D.UniKey = J.Driver WHERE D.JLogin = "
        "'smirnov' AND J.JournalType = ";
    EXPECT_EQ(Scalar(journal + "1"), mobgate::kLoginsPerMinute);
    EXPECT_TRUE(WaitUntil([&] {
        Written();
        return Scalar(journal + "2") == mobgate::kLoginsPerMinute;
    }));
    EXPECT_NE(LogText().find("JAVA: AUTH refused: smirnov from 127.0.0.1: 12 logins within a minute already, "
                             "asked to come back later"),
              std::string::npos);
    // A minute after the first of them he is let in again.
    FreezeClock();
    Advance(61);
    LoggedIn("smirnov", "5555");
}

// A crowd of strangers' connections at the bound of their own: each newcomer closes the oldest
// of them, never a driver's, and a driver's login is served from the first line. The process's
// descriptors are shared as if twenty were left for the drivers' port, four of them kept for
// logins.
TEST_P(DriverFloodTest, ACrowdOfStrangersAtItsBoundNeverShutsOutALogin) {
    sk::TKelvorServerSocket::ShareDescriptors(sk::kBaseDescriptorReserve + 20);
    mobgate::Server().Port().SetLoginRoom(4);
    struct Back {
        ~Back() {
            sk::TKelvorServerSocket::ShareDescriptors(0);
            mobgate::Server().Port().SetLoginRoom(mobgate::kDriverDescriptors);
        }
    } back;
    std::vector<std::unique_ptr<Client>> crowd;
    auto stranger = [&] {
        const std::string from = "127.0.0." + std::to_string(40 + crowd.size() % 4);
        crowd.push_back(std::make_unique<Client>(port, from.c_str()));
        EXPECT_EQ(crowd.back()->ReadLine(), "+OK JAVA server ready") << crowd.size();
    };
    for (int i = 0; i < 16; ++i) stranger();
    EXPECT_TRUE(crowd.front()->Quiet(300)) << "the bound is 20 - 4 kept";
    auto ivanov = LoggedIn("ivanov", "1111");
    EXPECT_TRUE(crowd[0]->Closed(5000)) << "the oldest stranger made room";
    // The crowd goes on: each newcomer closes the oldest stranger, never the driver.
    for (int i = 0; i < 30; ++i) stranger();
    Sync(*ivanov);
    auto petrov = LoggedIn("petrov", "2222");
    Sync(*ivanov);
    Sync(*petrov);
    // Twenty descriptors: two drivers, four kept for logins, and the fourteen newest strangers.
    std::size_t open = 0;
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        const bool closed = crowd[i]->Closed(i + 14 < crowd.size() ? 5000 : 20);
        EXPECT_EQ(closed, i + 14 < crowd.size()) << i;
        open += closed ? 0 : 1;
    }
    EXPECT_EQ(open, 14u);
    // Told with their count once a second.
    EXPECT_TRUE(WaitUntil(
        [] { return LogText().find(" of the oldest closed for newer ones") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoPortsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DriverPortTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DriversPassTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DriversReadLateTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, BadInputTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, LogTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DriverFloodTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, FloodLogTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, KeepAliveTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
