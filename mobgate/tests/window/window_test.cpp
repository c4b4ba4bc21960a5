// The drivers' server's window, in this process with the server behind it: the database
// lamp and the connection count as they change, the settings window's save with the
// restart in the same process, and the close question. Qt's offscreen platform draws the
// window without an X server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "database/testsupport/children.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "database/testsupport/xvfb.h"
#include "mobgate/frame/settings.h"
#include "mobgate/program/process.h"
#include "mobgate/program/window_setup.h"
#include "mobgate/server/server.h"
#include "mobgate/tests/test_settings.h"
#include "platform/sys/ini_file.h"
#include "servicekit/socket_server.h"
#include "servicekit/tests/service_testing.h"
#include "servicekit/window/window.h"

namespace fs = std::filesystem;
namespace w = sk::window;
using namespace dorvik;

namespace {

using sk::testing::LampOf;
using sk::testing::PumpUntil;
// The text of the last painted picture that starts with the prefix.
constexpr auto& LastText = sk::testing::TextOf;

int FreePort() {
    return test::FreeLoopbackPort();
}

// A driver's application whose waits keep the window's events running.
class Client : public test::LineClient {
  public:
    explicit Client(int port)
        : test::LineClient(port, [] { QApplication::processEvents(QEventLoop::AllEvents, 20); }) {}
};

// Clicks a button of the next modal window once it shows.
void AnswerNextModal(const QString& button) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QAbstractButton* b : box->buttons())
                if (box->standardButton(b) == (button == "ok" ? QMessageBox::Ok : QMessageBox::Cancel))
                    b->click();
            return;
        }
        if (auto* b = modal->findChild<QPushButton*>(button))
            b->click();
    });
    timer->start(10);
}

// The colour on screen in the middle of the lamp.
std::uint32_t LampOnScreen(w::StatusView& view) {
    const QImage shot = view.grab().toImage();
    return shot.pixel(350, 70) & 0xFFFFFF;
}

class WindowTest : public ::testing::Test, protected sk::testing::ServiceWindowFixture {
  protected:
    void SetUp() override {
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("mobgate-window-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        dorvik::db::ConnectionDef none;
        none.provider = "SQLite";
        mobgate::IniSettings& s = mobgate::testing::ResetTestSettings(none, 1);
        // A password of the office's own: the statistics port never opens on the built-in one.
        s.TCPStatPassword = "monitor-own";
        mobgate::Server().ResetState();
        mobgate::Server().Port().bindAddress = "127.0.0.1";
        mobgate::ClearShutdownRequest();
    }
    void TearDown() override {
        CloseWindow();
        mobgate::Server().SetRepaint(nullptr);
        mobgate::ClearShutdownRequest();
        fs::current_path(oldDir);
        fs::remove_all(dir);
    }
    void Open() { OpenWindow(mobgate::MakeWindowProgram, (dir / "k_mobgate.ini").string()); }
    std::string Log() { return sk::testing::DayLog(dir, "k_mobgate"); }

    fs::path oldDir, dir;
};

TEST_F(WindowTest, TheLampTurnsGreenWhenTheDatabaseComesUpAndTheCountFollowsLogins) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    // The database file is not there yet: the start waits for it.
    const fs::path late = dir / "late.db";
    mobgate::Settings().ADOServer = late.string();
    mobgate::Settings().Port = 0;
    Open();
    ASSERT_TRUE(PumpUntil([&] {
        return view().paintCount() > 0 && Log().find("SQL: Connection Problem") != std::string::npos;
    }));
    QApplication::processEvents();
    EXPECT_EQ(LampOf(view()), w::kLampRed);
    EXPECT_EQ(LampOnScreen(view()), w::kLampRed);
    EXPECT_EQ(LastText(view(), "Connections:"), "Connections:0");
    EXPECT_EQ(LastText(view(), "SQL Server"), "SQL Server");

    // The window answers while the server waits: the About window opens and closes.
    AnswerNextModal("ok");
    window->openAbout();

    const int paintsBefore = view().paintCount();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path from = database.def().dataSource + suffix;
        if (fs::exists(from))
            fs::copy_file(from, late.string() + suffix);
    }
    // No user action: the database layer's connect asks for the repaint.
    ASSERT_TRUE(PumpUntil([&] { return LampOf(view()) == w::kLampGreen; })) << Log();
    EXPECT_GT(view().paintCount(), paintsBefore);
    EXPECT_EQ(LampOnScreen(view()), w::kLampGreen);

    ASSERT_TRUE(PumpUntil(
        [] { return mobgate::Server().Port().BoundPort() != 0 && mobgate::Server().DriversPasses() > 0; }));
    Client driver(mobgate::Server().Port().BoundPort());
    ASSERT_EQ(driver.ReadLine(), "+OK JAVA server ready");
    driver.Line("AUTH JLogin=\"ivanov\" JPassword=\"1111\"");
    ASSERT_EQ(driver.ReadLine(), "AUTH ret=\"OK\"");
    EXPECT_TRUE(PumpUntil([&] { return LastText(view(), "Connections:") == "Connections:1"; }));
    driver.Close();
    EXPECT_TRUE(PumpUntil([&] { return LastText(view(), "Connections:") == "Connections:0"; }));
}

TEST_F(WindowTest, SavingTheSettingsWritesTheFileAndRestartsOnTheNewPort) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    mobgate::Settings().ADOServer = database.def().dataSource;
    mobgate::Settings().Port = 0;
    Open();
    ASSERT_TRUE(PumpUntil([] { return mobgate::Server().Port().BoundPort() != 0; }));
    const int oldPort = mobgate::Server().Port().BoundPort();
    const int newPort = FreePort();
    const int statPort = FreePort();

    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, newPort, statPort] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        modal->findChild<QLineEdit*>("Port")->setText(QString::number(newPort));
        modal->findChild<QLineEdit*>("TCPStatPort")->setText(QString::number(statPort));
        modal->findChild<QPushButton*>("save")->click();
    });
    timer->start(10);
    window->openSettings();

    // The same process serves on the new port once the restart is through.
    ASSERT_TRUE(PumpUntil([&] { return mobgate::Server().Port().BoundPort() == newPort; })) << Log();
    Client driver(newPort);
    ASSERT_TRUE(driver.connected());
    EXPECT_EQ(driver.ReadLine(), "+OK JAVA server ready");
    Client old(oldPort);
    EXPECT_FALSE(old.connected());
    // The statistics port started with the restart, answered by the main worker thread.
    Client monitor(statPort);
    ASSERT_TRUE(monitor.connected());
    monitor.Line("{\"CMD\":\"NOOP\"}");
    EXPECT_EQ(monitor.ReadLine(), "{\"CMD\":\"NOOP\"}");

    const fs::path ini = dir / "k_mobgate.ini";
    dorvik::sys::IniFile file(ini.string());
    EXPECT_EQ(file.GetInt("MAIN", "Port", -1), newPort);
    EXPECT_EQ(file.GetInt("MAIN", "TCPStatPort", -1), statPort);
    EXPECT_EQ(file.GetString("ADOServer", "ADOServer", ""), database.def().dataSource);
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string log = Log();
    const auto restart = log.find("PROGRAM: restart object");
    ASSERT_NE(restart, std::string::npos);
    EXPECT_NE(log.find("PROGRAM: END", restart), std::string::npos);
    EXPECT_NE(log.find("PROGRAM: starting... Version", restart), std::string::npos);
}

TEST_F(WindowTest, CancelOnTheCloseQuestionKeepsServing) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    mobgate::Settings().ADOServer = database.def().dataSource;
    Open();
    ASSERT_TRUE(PumpUntil([] { return mobgate::Server().Port().BoundPort() != 0; }));
    const int port = mobgate::Server().Port().BoundPort();
    for (const char* how : {"close box", "menu Выход"}) {
        SCOPED_TRACE(how);
        AnswerNextModal("cancel");
        if (std::string(how) == "close box")
            EXPECT_FALSE(window->close());
        else
            window->findChild<QAction*>("exitAction")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        Client driver(port);
        ASSERT_TRUE(driver.connected());
        EXPECT_EQ(driver.ReadLine(), "+OK JAVA server ready");
    }
    EXPECT_EQ(Log().find("PROGRAM: END"), std::string::npos);
    // OK ends it.
    AnswerNextModal("ok");
    EXPECT_TRUE(window->close());
}

// What the settings window stores and the save writes back, without a server behind it.
TEST(SettingsWindowTest, FieldsAreStoredAsTheFileExpects) {
    const fs::path dir = fs::temp_directory_path() / ("mobgate-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    mobgate::IniSettings& s = mobgate::Settings();
    s = mobgate::IniSettings{};
    s.AdvancedLog = 2;
    s.TCPStatPassword = "kept-as-is";
    s.ADOProvider = "PostgreSQL";
    mobgate::WindowSetup setup;
    setup.iniPath = (dir / "k_mobgate.ini").string();
    w::WindowProgram program = mobgate::MakeWindowProgram(setup);
    EXPECT_EQ(program.settingsTitle, "Настройки модуля Dorvik Java");
    w::SettingsDialog dialog(program, nullptr);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("AdvancedLog")->isChecked()) << "a level above 1 shows ticked";
    EXPECT_EQ(dialog.findChild<QComboBox*>("ADOProvider")->currentText(), "PostgreSQL");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ADOPassword")->echoMode(), QLineEdit::Password);

    struct Case {
        const char* key;
        const char* typed;
        const char* stored;  // in the file
    };
    const Case cases[] = {
        {"Port", "7000", "7000"},
        {"TCPStatPort", "70a0", "0"},       // not a number
        {"NOOPINTERVAL", "", "0"},          // empty
        {"SO_RCVBUF", "-5", "0"},           // unsigned only
        {"SO_SNDBUF", "99999999999", "0"},  // too large for a setting
        {"ADOServer", "db.example", "db.example"},
        {"ADOProvider", "MyProvider", "MyProvider"},  // typed by hand
    };
    for (const Case& c : cases) {
        if (auto* edit = dialog.findChild<QLineEdit*>(c.key))
            edit->setText(c.typed);
        else
            dialog.findChild<QComboBox*>(c.key)->setEditText(c.typed);
    }
    dialog.storeFields();
    program.saveSettings();
    dorvik::sys::IniFile file(setup.iniPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const char* section = std::string(c.key).rfind("ADO", 0) == 0 ? "ADOServer" : "MAIN";
        EXPECT_EQ(file.GetString(section, c.key, "missing"), c.stored);
    }
    EXPECT_EQ(file.GetString("MAIN", "AdvancedLog", ""), "1");
    EXPECT_EQ(file.GetString("MAIN", "TCPStatPassword", ""), "kept-as-is");
    EXPECT_EQ(file.GetString("MAIN", "locale", "absent"), "absent");
    fs::remove_all(dir);
}

TEST(StatusPictureTest, UptimeAndLamp) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } uptimes[] = {{0, "0:0"}, {59, "0:0"}, {61 * 60, "1:1"}, {26 * 3600 + 5 * 60 + 30, "26:5"}, {90, "0:1"}};
    for (const auto& u : uptimes) EXPECT_EQ(w::UptimeText(u.seconds), u.text) << u.seconds;
    const w::StatusPicture up = w::StandardStatus(true, 3, 61);
    ASSERT_EQ(up.items.size(), 4u);
    EXPECT_EQ(up.items[0].rgb, w::kLampGreen);
    EXPECT_EQ(up.items[2].text, "Connections:3");
    EXPECT_EQ(w::StandardStatus(false, 0, 0).items[0].rgb, w::kLampRed);
}

// --- The program itself on an X server ----------------------------------------------------

using sk::testing::Eventually;
constexpr auto& RunOnDisplay = sk::testing::OnDisplay;

class ProgramOnDisplayTest : public ::testing::Test, protected sk::testing::ServiceProcess {
  protected:
    ProgramOnDisplayTest()
        : ServiceProcess("mobgate-xprog-" + std::to_string(::getpid()),
                         {K_MOBGATE_PATH, DORVIK_WINDOW_PATH, DORVIK_CRASH_DIALOG_PATH}) {}
    using ServiceProcess::Run;  // not the test's own
    void Start(const std::string& display, const std::string& ini) {
        Ini(ini);
        Run({}, "", display);
    }
};

TEST_F(ProgramOnDisplayTest, WithoutArgumentsItIsAWindowProgramAndACrashOffersTheDialog) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    test::TestDatabase database(db::Backend::SQLite, true, true);
    Start(x.display(), "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                           "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=1\nlocale=C\n");
    ASSERT_TRUE(Eventually([&] {
        return !RunOnDisplay(x.display(), "xdotool search --name 'Kelvor Dorvik Java Server'").empty();
    })) << Log();
    ASSERT_TRUE(Eventually([&] {
        return Log().find("PROGRAM: SetCrashHandlerFilter!") != std::string::npos;
    })) << Log();

    // A fault: the report is written, then the crash dialog shows from its own process
    // while the crashed one waits for the operator.
    ::kill(pid, SIGSEGV);
    ASSERT_TRUE(Eventually(
        [&] { return !RunOnDisplay(x.display(), "xdotool search --name 'Kelvor Dorvik ошибка'").empty(); }));
    bool crashLog = false;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("crash_", 0) == 0)
            crashLog = true;
    EXPECT_TRUE(crashLog);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the crashed program ended before the operator chose";
    // "Закрыть" (the dialog's default way out): the crashed program ends.
    // The key is sent again until the dialog, once ready for input, takes it.
    int status = -1;
    for (int attempt = 0; attempt < 20 && status == -1; ++attempt) {
        RunOnDisplay(
            x.display(),
            "xdotool search --name 'Kelvor Dorvik ошибка' windowfocus --sync key --clearmodifiers Escape");
        status = WaitExit(500);
    }
    ASSERT_NE(status, -1) << "the crashed program still waits";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGSEGV) << status;
}

TEST_F(ProgramOnDisplayTest, SigtermEndsTheWindowProgramAsCloseDoes) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // No database: the window is up while the start still waits.
    Start(x.display(),
          "[ADOServer]\nADOProvider=PostgreSQL\nADOServer=127.0.0.1:1\nSaveQueueCount=1\n"
          "[MAIN]\nPort=0\nAdvancedLog=1\nlocale=C\n");
    ASSERT_TRUE(Eventually([&] {
        return !RunOnDisplay(x.display(), "xdotool search --name 'Kelvor Dorvik Java Server'").empty();
    }));
    ASSERT_TRUE(Eventually([&] { return Log().find("SQL: Connection Problem") != std::string::npos; }));
    ::kill(pid, SIGTERM);
    const int status = WaitExit(5000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = Log();
    EXPECT_NE(log.find("PROGRAM: exit /WinMain"), std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: END"), std::string::npos) << log;
}

// A window manager on the display, so that Alt+F4 closes a window as it does on a desk.
class WindowManager {
  public:
    explicit WindowManager(const std::string& display) {
        std::vector<std::string> env = test::ChildEnvironment({"DISPLAY=" + display});
        std::vector<std::string> args{"openbox"};
        const std::vector<char*> argv = test::ExecList(args), envp = test::ExecList(env);
        if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~WindowManager() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

  private:
    pid_t pid_ = -1;
};

// The operator has asked to close (Alt+F4) and the question is open when SIGTERM comes (a
// shutdown of the machine, scripts/run's end): the program ends as the question's OK does,
// every time, also with a second signal right behind the first.
TEST_F(ProgramOnDisplayTest, SigtermWhileTheCloseQuestionIsOpenEndsTheProgramAsOkDoes) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    WindowManager openbox(x.display());
    test::TestDatabase database(db::Backend::SQLite, true, true);
    const std::string title = "Kelvor Dorvik Java Server";
    auto windows = [&] {
        std::istringstream ids(RunOnDisplay(x.display(), "xdotool search --name '" + title + "'"));
        int n = 0;
        for (std::string id; std::getline(ids, id);) ++n;
        return n;
    };
    for (int sigterms : {1, 2, 1, 2}) {
        SCOPED_TRACE(std::to_string(sigterms) + " SIGTERM(s)");
        const std::size_t endsBefore = Lines().size();
        Start(x.display(), "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                               "\nSaveQueueCount=1\n[MAIN]\nPort=0\nAdvancedLog=1\nlocale=C\n");
        ASSERT_TRUE(Eventually([&] { return windows() == 1; })) << Log();
        ASSERT_TRUE(Eventually([&] {
            const auto lines = Lines();
            for (std::size_t i = endsBefore; i < lines.size(); ++i)
                if (lines[i].find("PROGRAM: SetCrashHandlerFilter!") != std::string::npos)
                    return true;
            return false;
        })) << Log();
        // The question is a second window of the program's caption; the key goes again until
        // the window, once it takes input, has asked.
        ASSERT_TRUE(Eventually([&] {
            if (windows() >= 2)
                return true;
            RunOnDisplay(x.display(), "timeout 5 xdotool search --name '" + title +
                                          "' windowactivate --sync key --clearmodifiers alt+F4");
            return Eventually([&] { return windows() >= 2; }, 1000);
        })) << "the close question did not open";
        for (int i = 0; i < sigterms; ++i) ::kill(pid, SIGTERM);
        // The bound only ends a wait that failed: on an idle machine the program is gone
        // well within a second.
        const int status = WaitExit(10000);
        ASSERT_NE(status, -1) << "still running with the close question open";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const auto lines = Lines();
        std::size_t exits = 0;
        for (std::size_t i = endsBefore; i < lines.size(); ++i)
            if (lines[i].find("PROGRAM: exit /WinMain") != std::string::npos)
                ++exits;
        EXPECT_EQ(exits, 1u) << Log();
        ASSERT_TRUE(Eventually([&] { return windows() == 0; }));
    }
}

}  // namespace

int main(int argc, char** argv) {
    return sk::testing::RunWindowTests(argc, argv);
}
