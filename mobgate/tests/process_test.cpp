// The program itself: its day log's first lines, and SIGTERM ending it, also while it
// still waits for a database that does not answer.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "mobgate/frame/settings.h"
#include "mobgate/program/process.h"
#include "mobgate/program/service_setup.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/service.h"
#include "servicekit/socket_server.h"
#include "servicekit/tests/service_process.h"

namespace fs = std::filesystem;
using namespace dorvik;

namespace {

// The copied program; without a display it runs without its window.
class ProgramTest : public ::testing::Test, protected sk::testing::ServiceProcess {
  protected:
    ProgramTest()
        : ServiceProcess("mobgate-prog-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                         {K_MOBGATE_PATH}) {}
    using ServiceProcess::Run;  // not the test's own
};

TEST_F(ProgramTest, TheDayLogOpensWithTheStartLinesAndSigtermEndsIt) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\n");
    Run();
    ASSERT_TRUE(LogHas("JAVA: socket server thread starting..."));
    ASSERT_TRUE(Terminate(4000));
    auto lines = Lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(66, '='));
    EXPECT_EQ(lines[1], "PROGRAM: set locale LC_ALL success C");
    EXPECT_EQ(lines[2], "PROGRAM: set locale LC_NUMERIC success C");
    EXPECT_EQ(lines[3], "PROGRAM: test atof=33.111100");
    EXPECT_EQ(lines[4].rfind("PROGRAM: starting... Version ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[lines.size() - 2], "PROGRAM: END");
    EXPECT_EQ(lines.back(), std::string(66, '='));
}

// A bind address that does not parse would have listened on every address: the server
// refuses to start and says why.
TEST_F(ProgramTest, ABindAddressThatDoesNotParseStopsTheStart) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\n");
    bindAddress = "127.0.0.1.5";
    Run();
    const int status = WaitExit(5000);
    ASSERT_NE(status, -1) << "the server started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(
        Log().find("PROGRAM: DORVIK_BIND_ADDRESS=127.0.0.1.5 is no IPv4 address, the service does not start"),
        std::string::npos)
        << Log();
}

// A setting or a database that does not fit stops the start: the program says which setting,
// which value and what it must be, on its standard error and in its day log, and ends with
// 2 (the settings file, the settings row) or 1 (what the start found) instead of serving wrong.
TEST_F(ProgramTest, SettingsAndDatabasesThatDoNotFitStopTheStartWithWhatMustChange) {
    struct Case {
        const char* what;
        std::string main;      // the MAIN section's keys after Port
        std::string ado;       // more ADOServer keys
        std::string address;   // DORVIK_BIND_ADDRESS
        std::string database;  // SQL run on the database first
        bool portInUse;
        int exit;
        std::string said;
    };
    const Case cases[] = {
        {"a port past the range", "Port=91536\n", "", "127.0.0.1", "", false, 2,
         "setting Port=91536 (section MAIN of "},
        {"a port that is no number", "Port=abc\n", "", "127.0.0.1", "", false, 2,
         ") must be a whole number from 0 to 65535"},
        {"SQL threads past the range", "Port=0\n", "SaveQueueCount=100000\n", "127.0.0.1", "", false, 2,
         "setting SaveQueueCount=100000 (section ADOServer of "},
        {"an address not of this machine", "Port=0\n", "", "192.0.2.55", "", false, 1,
         "DORVIK_BIND_ADDRESS=192.0.2.55 must be an address of this machine"},
        {"a port another program holds", "", "", "127.0.0.1", "", true, 1,
         " must be a port no other program listens on at 127.0.0.1"},
        {"a newer schema", "Port=0\n", "", "127.0.0.1",
         "INSERT INTO SCHEMA_APPLIED (Level, Name) VALUES (999, '999_future.sql');"
         "INSERT INTO DBVER (DBVER, ProductVersion) VALUES ('99.0.0.0', '99.0.0.0')",
         false, 1,
         "the database's schema is newer than this program's: level 999, DBVER 99.0.0.0; this program ("},
        {"no settings row", "Port=0\n", "", "127.0.0.1", "DROP TABLE PROPERTIES", false, 1,
         "but no settings row in PROPERTIES"},
        // The settings row's numbers are checked as the file's are.
        {"a passengers' port past the range", "Port=0\n", "", "127.0.0.1",
         "UPDATE PROPERTIES SET WEB_TCP_PORT = 87716", false, 2,
         "setting WEB_TCP_PORT=87716 (PROPERTIES) must be a whole number from 0 to 65535"},
        {"a photo port below the range", "Port=0\n", "", "127.0.0.1",
         "UPDATE PROPERTIES SET JPortPhotoServer = -4988", false, 2,
         "setting JPortPhotoServer=-4988 (PROPERTIES) must be a whole number from 0 to 65535"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::TestDatabase database(db::Backend::SQLite, true, true);
        if (!k.database.empty()) {
            auto c = db::Connection::Open(database.def());
            c->execScript(k.database);
        }
        // A port this test holds, when the case wants one held.
        const dorvik::test::LoopbackListener held = dorvik::test::ListenOnLoopback(1);
        const std::string main = k.portInUse ? "Port=" + std::to_string(held.port) + "\n" : k.main;
        Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource + "\n" +
            (k.ado.empty() ? "SaveQueueCount=1\n" : k.ado) + "[MAIN]\n" + main + "AdvancedLog=0\nlocale=C\n");
        bindAddress = k.address;
        const Refusal r = RunRefused(k.said);
        ::close(held.fd);
        EXPECT_EQ(r.exit, k.exit);
        EXPECT_TRUE(r.told) << Stderr() << Log();
        EXPECT_EQ(Log().find("JAVA: socket server thread starting"), std::string::npos);
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("k_mobgate_", 0) == 0)
                fs::remove(e.path());
    }
}

// The soft limit of open files in force in the process, from what the kernel shows.
long long SoftOpenFiles(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Max open files", 0) == 0)
            return std::atoll(line.c_str() + 26);
    }
    return -1;
}

TEST_F(ProgramTest, TheServerRaisesItsOpenFileLimitForItsConnections) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\n");
    // Started with the small soft limit a login shell gives.
    rlimit mine{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
    rlimit low = mine;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Run();
    ::setrlimit(RLIMIT_NOFILE, &mine);
    ASSERT_TRUE(LogHas("JAVA: socket server thread starting..."));
    const long long wanted = static_cast<long long>(sk::kServiceOpenFiles);
    const long long expected =
        mine.rlim_max == RLIM_INFINITY ? wanted : std::min<long long>(wanted, mine.rlim_max);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (SoftOpenFiles(pid) != expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(SoftOpenFiles(pid), expected);
    // Short of what it wants, it says so.
    if (expected < wanted) {
        EXPECT_TRUE(
            LogHas("PROGRAM: open files limited to " + std::to_string(expected) + " of the 102400 wanted"));
    }
    ASSERT_TRUE(Terminate(4000));
}

// An ini file that is none would leave every setting at its built-in value and end in the
// database refusing an empty login: the start is refused with the file's fault instead.
TEST_F(ProgramTest, AGarbageIniStopsTheStartSayingItCouldNotBeRead) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    struct Case {
        const char* what;
        std::string text;
        std::string why;
    };
    const Case cases[] = {
        {"binary bytes",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "it holds bytes that are no text"},
        {"prose", "These are the settings of the drivers' server.\nAsk the office.\n",
         "line 1 stands before any [section] line"},
        {"keys without their section", "ADOProvider=SQLite\nADOServer=" + database.def().dataSource + "\n",
         "line 1 stands before any [section] line"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Ini(k.text);
        const Refusal r = RunRefused("the settings file " + (dir / "k_mobgate.ini").string() +
                                     " could not be read: " + k.why);
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(r.told) << Stderr() << Log();
        EXPECT_EQ(Log().find("Login failed"), std::string::npos);
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("k_mobgate_", 0) == 0)
                fs::remove(e.path());
    }
    // The same keys under their section start the program.
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\n");
    Run();
    ASSERT_TRUE(LogHas("JAVA: socket server thread starting..."));
    ASSERT_TRUE(Terminate(8000));
}

// The built-in password of the statistics port is known to everyone: left with it (or with
// none) the port stays closed and the log and standard error say how to set one; the
// drivers are served all the same.
TEST_F(ProgramTest, TheStatisticsPortStaysClosedOnTheBuiltInPassword) {
    struct Case {
        const char* what;
        std::string password;  // the TCPStatPassword line; empty: none in the file
        bool opens;
    };
    const Case cases[] = {
        {"no password in the file", "", false},
        {"the built-in one written out", "TCPStatPassword=p-wumb\n", false},
        {"an empty one", "TCPStatPassword=\n", false},
        {"the office's own", "TCPStatPassword=office-own-7\n", true},
    };
    test::TestDatabase database(db::Backend::SQLite, true, true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int statPort = dorvik::test::FreeLoopbackPort();
        Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
            "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\nTCPStatPort=" +
            std::to_string(statPort) + "\n" + k.password);
        Run();
        ASSERT_TRUE(LogHas("JAVA: socket server thread starting...")) << Log();
        const std::string closed =
            "TKelvorStat: the statistics port " + std::to_string(statPort) + " stays closed";
        if (k.opens) {
            ASSERT_TRUE(
                sk::testing::Eventually([&] { return dorvik::test::LineClient(statPort).connected(); }));
            dorvik::test::LineClient monitor(statPort);
            monitor.Line(R"({"CMD":"AUTH","PWD":"office-own-7"})");
            EXPECT_NE(monitor.ReadLine().find("\"RES\" : \"0\""), std::string::npos);
            EXPECT_EQ(Log().find(closed), std::string::npos);
        } else {
            EXPECT_TRUE(LogHas(closed));
            EXPECT_NE(Stderr().find(closed), std::string::npos) << Stderr();
            EXPECT_NE(Log().find("set TCPStatPassword in section [MAIN] of k_mobgate.ini"),
                      std::string::npos);
            EXPECT_FALSE(dorvik::test::LineClient(statPort).connected());
        }
        ASSERT_TRUE(Terminate(8000));
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("k_mobgate_", 0) == 0)
                fs::remove(e.path());
    }
}

// SIGTERM while drivers are logged in, their messages are queued for the database and the
// refreshes run every second: the program ends by itself every time, no thread outlives the
// stop (a reader closing its connection while the static objects went crashed it), and
// every message whose line the server had answered past is in the database.
TEST_F(ProgramTest, RepeatedSigtermsUnderLoadEndCleanlyWithEveryConfirmedWrite) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    const int port = dorvik::test::FreeLoopbackPort();
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=2\nGetNewZakazTimeInterval=1\nUpdateDriversTimeInterval=1\n"
        "StatusDriversTimeInterval=1\nUpdateServerPropertiesInterval=1\n[MAIN]\nPort=" +
        std::to_string(port) + "\nAdvancedLog=0\nlocale=C\n");
    const std::pair<const char*, const char*> drivers[] = {{"ivanov", "1111"}, {"petrov", "2222"}};
    std::vector<std::string> confirmed;
    constexpr int kStops = 50;
    for (int stop = 0; stop < kStops; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        Run();
        ASSERT_TRUE(
            sk::testing::Eventually([&] { return dorvik::test::LineClient(port).connected(); }, 15000));
        std::vector<std::unique_ptr<dorvik::test::LineClient>> clients;
        for (const auto& [login, password] : drivers) {
            // Until the server has read the drivers it refuses every login (and counts none).
            std::unique_ptr<dorvik::test::LineClient> c;
            ASSERT_TRUE(sk::testing::Eventually(
                [&] {
                    c = std::make_unique<dorvik::test::LineClient>(port);
                    if (c->ReadLine() != "+OK JAVA server ready")
                        return false;
                    c->Line(std::string("AUTH JLogin=\"") + login + "\" JPassword=\"" + password + "\"");
                    return c->ReadLine() == "AUTH ret=\"OK\"";
                },
                15000))
                << login << Log();
            clients.push_back(std::move(c));
        }
        // Messages answered past (a keep-alive echoed after them) are confirmed; more follow
        // unconfirmed, and the stop meets them queued.
        for (std::size_t d = 0; d < clients.size(); ++d) {
            std::vector<std::string> sent;
            for (int i = 0; i < 5; ++i) {
                sent.push_back("stop" + std::to_string(stop) + "-" + drivers[d].first + "-" +
                               std::to_string(i));
                clients[d]->Line("MSGS Message=\"" + sent.back() + "\"");
            }
            clients[d]->Line("NOOP K=\"sync\"");
            std::string l;
            while (!(l = clients[d]->ReadLine(5000)).empty() && l != "NOOP K=\"sync\"") {
            }
            ASSERT_EQ(l, "NOOP K=\"sync\"");
            confirmed.insert(confirmed.end(), sent.begin(), sent.end());
            for (int i = 0; i < 20; ++i) clients[d]->Line("MSGS Message=\"unconfirmed\"");
        }
        ::kill(pid, SIGTERM);
        const int status = WaitExit(30000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Stderr() << Log();
        ASSERT_EQ(CrashFiles(), std::vector<std::string>{}) << Log();
        ASSERT_EQ(Log().find("still running"), std::string::npos) << Log();
    }
    auto c = database.connect();
    std::size_t found = 0;
    for (const std::string& m : confirmed)
        found += c->query("SELECT COUNT(*) AS n FROM DriverMessages WHERE Message = ?", {db::Value(m)})["n"]
                     .asInt();
    EXPECT_EQ(found, confirmed.size());
}

TEST_F(ProgramTest, SigtermEndsTheWaitForAnUnreachableDatabase) {
    // A loopback port nobody listens on: every connect is refused, the start retries.
    Ini("[ADOServer]\nADOProvider=PostgreSQL\nADOServer=127.0.0.1:1\nADODatabase=dorvik\nSaveQueueCount=1\n"
        "[MAIN]\nPort=0\nAdvancedLog=0\nlocale=C\n");
    Run();
    ASSERT_TRUE(LogHas("SQL: Connection Problem"));
    ASSERT_TRUE(Terminate(4000));
    auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[lines.size() - 2], "PROGRAM: END");
    EXPECT_EQ(Log().find("JAVA: socket server thread starting"), std::string::npos);
}

// --- Service control ---------------------------------------------------------------------

using sk::testing::FakeNotifySocket;

TEST_F(ProgramTest, UnderSystemdReadinessFollowsASuccessfulStart) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
        "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=1\nlocale=C\n");
    FakeNotifySocket systemd(dir / "notify");
    ASSERT_TRUE(systemd.bound());
    Run({"-service"}, systemd.path());
    ASSERT_EQ(systemd.Next(15000), "READY=1");
    // Ready comes once the start has run: the driver port's thread exists. That thread writes
    // its first line when it first runs, which on a busy machine can be just after the word.
    EXPECT_NE(Log().find("PROGRAM: starting... Version"), std::string::npos);
    EXPECT_TRUE(LogHas("JAVA: socket server thread starting..."));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(systemd.Next(4000), "STOPPING=1");
    const int status = WaitExit(4000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "PROGRAM: END");
}

TEST_F(ProgramTest, UnderSystemdAStopWhileWaitingForTheDatabaseEndsTheWaitAndIsNeverReady) {
    Ini("[ADOServer]\nADOProvider=PostgreSQL\nADOServer=127.0.0.1:1\nADODatabase=dorvik\nSaveQueueCount=1\n"
        "[MAIN]\nPort=0\nAdvancedLog=1\nlocale=C\n");
    FakeNotifySocket systemd(dir / "notify");
    ASSERT_TRUE(systemd.bound());
    Run({"-service"}, systemd.path());
    ASSERT_TRUE(LogHas("SQL: Connection Problem"));
    EXPECT_EQ(systemd.Next(0), "") << "ready before the database answered";
    const auto stopAsked = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    const int status = WaitExit(4000);
    ASSERT_NE(status, -1) << "the wait for the database did not end";
    // The start waits in steps of a second: the stop ends it at once.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::milliseconds(1500));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(systemd.Next(0), "STOPPING=1");
    EXPECT_EQ(systemd.Next(0), "");
    EXPECT_NE(Log().find("PROGRAM: program exit/KillService"), std::string::npos);
}

TEST_F(ProgramTest, ServiceRunStartedByHandSaysHowToStart) {
    Run({"-service"});
    // Standard output is the test's; the exit code tells the refusal.
    const int status = WaitExit(5000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Log(), "") << "the server must not start";
}

// The command line against a temporary unit folder and a systemctl that agrees to all.
class ServiceCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mobgate-svc-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "units");
        fs::create_directories(dir / "program folder");
        std::ofstream(dir / "systemctl") << "#!/bin/sh\n[ \"$1\" = is-active ] && exit 3\nexit 0\n";
        fs::permissions(dir / "systemctl", fs::perms(0755));
        env.unitFolder = (dir / "units").string();
        env.systemctl = (dir / "systemctl").string();
        env.useradd = "/bin/false";
        env.programPath = (dir / "program folder" / "k_mobgate").string();
        env.account = ::getpwuid(::getuid())->pw_name;
        env.out = &out;
    }
    void TearDown() override { fs::remove_all(dir); }
    int Command(std::vector<std::string> args) {
        out.str("");
        std::vector<const char*> argv{"k_mobgate"};
        for (auto& a : args) argv.push_back(a.c_str());
        return sk::ServiceCommandLine(static_cast<int>(argv.size()), argv.data(),
                                      sk::ServiceCommands(mobgate::MobgateProgram()), env);
    }
    std::string Unit(const std::string& name) {
        std::ifstream f(dir / "units" / (name + ".service"));
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir;
    sk::ServiceEnvironment env;
    std::ostringstream out;
};

TEST_F(ServiceCommandTest, TheDriversServerInstallsAsItsOwnService) {
    const sk::ServiceDefinition service = sk::ServiceCommands(mobgate::MobgateProgram());
    EXPECT_EQ(service.name, "k_mobgate");
    EXPECT_EQ(service.displayName, "Dorvik: JAVA server");
    EXPECT_EQ(service.iniFile, "k_mobgate.ini");

    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string output;
        std::string unit;  // the unit that exists afterwards ("" none new)
    };
    const Case cases[] = {
        {{"install"}, 0, "Usage: k_mobgate.exe -[start|stop|install|uninstall] [ServiceName]\r\n", ""},
        {{"-INSTALL"}, 0, "", "k_mobgate"},
        {{"-install"}, 1, "The specified service already exists.\n", "k_mobgate"},
        {{"-install", "MyName"}, 0, "", "MyName"},
        {{"-Install", "MyName"}, 1, "The specified service already exists.\n", "MyName"},
        {{"-console"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(Command(c.args), c.rc);
        EXPECT_EQ(out.str(), c.output);
        if (!c.unit.empty()) {
            const std::string unit = Unit(c.unit);
            EXPECT_NE(unit.find("Description=Dorvik: JAVA server\n"), std::string::npos) << unit;
            EXPECT_NE(unit.find("ExecStart=\"" + env.programPath + "\" -service\n"), std::string::npos)
                << unit;
            EXPECT_NE(unit.find("Type=notify\n"), std::string::npos) << unit;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "units" / "install.service"));
    EXPECT_EQ(Command({"-uninstall"}), 0);
    EXPECT_FALSE(fs::exists(dir / "units" / "k_mobgate.service"));
}

// A stop asked for before the start has made its stop event still ends that start's wait
// for the database: SIGTERM at the very start of a service.
TEST(ShutdownRequestTest, AStopBeforeTheStartEndsItsWaitForTheDatabase) {
    const fs::path dir = fs::temp_directory_path() / ("mobgate-early-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    mobgate::IniSettings& s = mobgate::Settings();
    s = mobgate::IniSettings{};
    s.ADOProvider = "PostgreSQL";
    s.ADOServer = "127.0.0.1:1";
    s.ADODatabase = "dorvik";
    s.SaveQueueCount = 1;
    s.locale = "C";
    mobgate::RequestShutdown();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(mobgate::ProgramStart());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    mobgate::ProgramStop();
    // Once forgotten, the next start runs as far as it can again.
    mobgate::ClearShutdownRequest();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        mobgate::RequestShutdown();
    });
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(mobgate::ProgramStart());
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(150));
    stopper.join();
    mobgate::ProgramStop();
    mobgate::ClearShutdownRequest();
    fs::current_path(old);
    fs::remove_all(dir);
}

// --- Crash report ------------------------------------------------------------------------

class CrashTest : public ProgramTest {
  protected:
    std::vector<fs::path> Files(const std::string& prefix, const std::string& suffix) {
        std::vector<fs::path> found;
        for (auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(e.path());
        }
        return found;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Runs the program until its start waits for the database, then makes it fault.
    int RunAndCrash(bool netExcept) {
        Ini(std::string("[ADOServer]\nADOProvider=PostgreSQL\nADOServer=127.0.0.1:1\nSaveQueueCount=1\n") +
            "[MAIN]\nAdvancedLog=0\nlocale=C\nNETEXCEPT=" + (netExcept ? "1" : "0") + "\n");
        // The day log of an earlier run must not answer for this one.
        for (const auto& p : Files("k_mobgate_", ".log")) fs::remove(p);
        Run();
        EXPECT_TRUE(LogHas("SQL: Connection Problem"));
        ::kill(pid, SIGSEGV);
        return WaitExit(10000);
    }
};

TEST_F(CrashTest, AFaultWritesTheCrashLogAndTheDumpAndASecondOneAppends) {
    for (int crash = 1; crash <= 2; ++crash) {
        SCOPED_TRACE("crash " + std::to_string(crash));
        const int status = RunAndCrash(false);
        ASSERT_NE(status, -1);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto logs = Files("crash_", ".log");
    ASSERT_FALSE(logs.empty());
    std::string all;
    for (const auto& p : logs) all += Read(p);
    // Both crashes of the day in one file (two files only when midnight fell between).
    const std::string header(44, '=');
    std::size_t headers = 0;
    for (auto at = all.find(header); at != std::string::npos; at = all.find(header, at + 1)) ++headers;
    EXPECT_EQ(headers, 2u) << all;
    EXPECT_LE(logs.size(), 2u);
    if (logs.size() == 1) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        EXPECT_EQ(logs[0].string(), sk::DayFileName(dir.string() + "/crash.log", local.tm_year + 1900,
                                                    local.tm_mon + 1, local.tm_mday));
    }
    EXPECT_NE(all.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos) << all;
    // The back-trace: after each header and its reason line, stamped frame lines, some
    // of them in the program itself.
    std::istringstream in(all);
    std::string line;
    int lines = 0, programFrames = 0;
    while (std::getline(in, line)) {
        ++lines;
        if (line.find(" k_mobgate, ") != std::string::npos)
            ++programFrames;
    }
    EXPECT_GE(lines, 2 * 4) << all;
    EXPECT_GE(programFrames, 2) << all;

    const auto dumps = Files("k_mobgate", ".DMP");
    ASSERT_FALSE(dumps.empty());
    sk::CrashDumpReport report;
    ASSERT_TRUE(sk::ParseCrashDump(Read(dumps.front()), report));
    EXPECT_NE(report.reason.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos) << report.reason;
    EXPECT_FALSE(report.callStack.empty());
    EXPECT_FALSE(report.registers.empty());
}

TEST_F(CrashTest, WithNetexceptNothingIsWritten) {
    const int status = RunAndCrash(true);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_TRUE(Files("crash_", ".log").empty());
    EXPECT_TRUE(Files("k_mobgate", ".DMP").empty());
    EXPECT_EQ(Log().find("SetCrashHandlerFilter"), std::string::npos);
}

}  // namespace
