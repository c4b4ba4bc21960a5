// The program itself run as systemd and an operator without a display run it: the engine
// starts once and stops once, and the day log tells each step once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"
#include "servicekit/tests/service_process.h"

namespace textgate::testing {
namespace {

namespace db = dorvik::db;
namespace fs = std::filesystem;
using sk::testing::FakeNotifySocket;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class ProgramTest : public ::testing::Test, protected sk::testing::ServiceProcess {
  protected:
    ProgramTest()
        : ServiceProcess("textgate-prog-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                         {K_TEXTGATE_PATH}) {}
    using ServiceProcess::Run;  // not the test's own
    void SetUp() override {
        Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
            "\nSaveQueueCount=1\nAdvancedLog=1\n");
    }

    dorvik::test::TestDatabase database{db::Backend::SQLite};
};

TEST_F(ProgramTest, UnderSystemdTheStopIsLoggedAndRunOnce) {
    FakeNotifySocket systemd(dir / "notify");
    ASSERT_TRUE(systemd.bound());
    Run({"-service"}, systemd.path());
    ASSERT_EQ(systemd.Next(15000), "READY=1") << Log();
    ASSERT_TRUE(Terminate(10000)) << Log();
    EXPECT_EQ(systemd.Next(0), "STOPPING=1");
    const std::string log = Log();
    EXPECT_EQ(Count(log, "PROGRAM: program exit/KillService"), 1u) << log;
    EXPECT_EQ(Count(log, "PROGRAM: Остановка программы"), 1u) << log;
    EXPECT_EQ(Count(log, "PROGRAM: Программа завершила работу"), 1u) << log;
}

// Without a display it runs as the window program would, the day log's lines included.
TEST_F(ProgramTest, WithoutADisplaySigtermEndsItAsTheWindowsCloseDoes) {
    Run();
    ASSERT_TRUE(LogHas("PROGRAM: SetCrashHandlerFilter!")) << Log();
    ASSERT_TRUE(Terminate(10000)) << Log();
    const std::string log = Log();
    const auto exit = log.find("PROGRAM: program exit/WinMain");
    ASSERT_NE(exit, std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: Программа завершила работу", exit), std::string::npos) << log;
}

// SIGTERM while the service's devices are up (a gateway and an SMPP centre that refuse
// every connection, so each device thread retries) and its queue is read every second: it
// ends by itself every time, with no crash and no thread of its own left running.
TEST_F(ProgramTest, RepeatedSigtermsWithItsDevicesBusyEndCleanly) {
    dorvik::test::TestDatabase demo(db::Backend::SQLite, true, true);
    const int refused = dorvik::test::FreeLoopbackPort();
    demo.connect()->exec(
        "UPDATE DeviceState SET isEnabled = 1, ServerAddress = '127.0.0.1', ServerPort = ?, TimeOut = 1 "
        "WHERE "
        "DeviceType IN (1, 2)",
        {db::Value(refused)});
    Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + demo.def().dataSource +
        "\nSaveQueueCount=2\nGetNewSMSTimeInterval=1\nAdvancedLog=1\n");
    constexpr int kStops = 50;
    for (int stop = 0; stop < kStops; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        Run();
        ASSERT_TRUE(LogHas("SQL: channel update:")) << Log();
        ASSERT_TRUE(Terminate(30000)) << Stderr() << Log();
        ASSERT_EQ(CrashFiles(), std::vector<std::string>{}) << Log();
        ASSERT_EQ(Log().find("still running"), std::string::npos) << Log();
        // Each start is told from its own day log.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("k_textgate_", 0) == 0)
                fs::remove(e.path());
    }
}

// A setting that does not fit, or a database this build must not serve, stops the start with
// which setting, which value and what it must be, and an exit code that is not 0.
TEST_F(ProgramTest, SettingsAndDatabasesThatDoNotFitStopTheStart) {
    struct Case {
        const char* what;
        std::string ado;  // ADOServer keys after the connection
        std::string sql;  // run on the database first
        int exit;
        std::string said;
    };
    const Case cases[] = {
        {"SQL threads past the range", "SaveQueueCount=100000\n", "", 2,
         "setting SaveQueueCount=100000 (section ADOServer of "},
        {"a log level that is no number", "SaveQueueCount=1\nAdvancedLog=x\n", "", 2,
         ") must be a whole number from 0 to 2"},
        {"a newer schema", "SaveQueueCount=1\n",
         "INSERT INTO DBVER (DBVER, ProductVersion) VALUES ('99.0.0.0', '99.0.0.0')", 1,
         "the database's schema is newer than this program's"},
        {"no settings row", "SaveQueueCount=1\n", "DROP TABLE PROPERTIES", 1,
         "but no settings row in PROPERTIES"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dorvik::test::TestDatabase own(db::Backend::SQLite);
        if (!k.sql.empty())
            own.connect()->exec(k.sql);
        Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + own.def().dataSource + "\n" + k.ado);
        const Refusal r = RunRefused(k.said);
        EXPECT_EQ(r.exit, k.exit);
        EXPECT_TRUE(r.told) << Stderr() << Log();
    }
}

TEST_F(ProgramTest, AMissingIniFileIsLoggedAndTheServiceCommandsStillAnswer) {
    fs::remove(dir / "k_textgate.ini");
    // An unknown word is no command: the usage line, and nothing starts.
    Run({"-what"});
    const int status = WaitExit(10000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = Log();
    EXPECT_NE(log.find("PROGRAM: Файл не существует: " + (dir / "k_textgate.ini").string()),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("PROGRAM: starting"), std::string::npos) << log;
}

}  // namespace
}  // namespace textgate::testing
