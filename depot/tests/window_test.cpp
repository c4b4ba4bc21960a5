// The photo server's window: in this process on Qt's offscreen platform (the lamp, the
// connection count, the settings window's save with its restart), and the program itself
// on a private X server.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "database/testsupport/line_client.h"
#include "database/testsupport/xvfb.h"
#include "depot/tests/depot_test_support.h"
#include "depot/window_setup.h"
#include "platform/sys/ini_file.h"
#include "servicekit/window/window.h"

namespace w = sk::window;
using namespace depot;
using namespace depot::testing;
using namespace dorvik;

namespace {

// Runs the window's events until the condition holds.
bool PumpUntil(const std::function<bool()>& cond, int ms = 15000) {
    return WaitFor(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return cond();
        },
        ms);
}

std::string TextOf(w::StatusView& view, const std::string& prefix) {
    for (const auto& item : view.lastPicture().items)
        if (item.kind == w::StatusItem::Kind::Text && item.text.rfind(prefix, 0) == 0) return item.text;
    return "";
}

std::uint32_t LampOf(w::StatusView& view) {
    for (const auto& item : view.lastPicture().items)
        if (item.kind == w::StatusItem::Kind::Bar) return item.rgb;
    return 0xFFFFFFFF;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Prepare(database.def(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WindowSetup setup;
        setup.iniPath = (server.dir / "k_depot.ini").string();
        setup.startTime = sk::SteadySeconds();
        setup.repaint = &repaint;
        setup.quit = &quit;
        program = MakeWindowProgram(setup);
        window = std::make_unique<w::MainWindow>(program);
        window->begin();
    }
    void TearDown() override {
        if (window) window->end();
        window.reset();
        SetRepaintMainWindow(nullptr);
        server.Stop();
    }
    w::StatusView& view() { return *window->statusView(); }

    test::TestDatabase database{db::Backend::SQLite, true, true};
    ServerFixture server;
    w::ThreadHook repaint, quit;
    w::WindowProgram program;
    std::unique_ptr<w::MainWindow> window;
};

TEST_F(WindowTest, TheLampAndTheConnectionCountFollowTheServer) {
    EXPECT_EQ(window->windowTitle().toStdString(), "Kelvor Dorvik File Server " + VersionText());
    // One menu holds the three items.
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text().toStdString(), "Properties");
    QStringList items;
    for (QAction* a : bar[0]->menu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"Properties", "About", "Exit"}));

    ASSERT_TRUE(PumpUntil([&] { return LampOf(view()) == w::kLampGreen; })) << server.Log();
    ASSERT_TRUE(PumpUntil([] { return WebServer().BoundPort() != 0; }));
    EXPECT_EQ(TextOf(view(), "Connections:"), "Connections:0");
    {
        RawClient a(WebServer().BoundPort());
        RawClient b(WebServer().BoundPort());
        // The count is drawn on the next repaint; a closed connection asks for one.
        {
            RawClient c(WebServer().BoundPort());
            c.Send(ServerFixture::Get("/GetPicture?KEY=0"));
            c.ReadAll();
        }
        EXPECT_TRUE(PumpUntil([&] { return TextOf(view(), "Connections:") == "Connections:2"; }));
    }
    EXPECT_TRUE(PumpUntil([&] { return TextOf(view(), "Connections:") == "Connections:0"; }));
}

TEST_F(WindowTest, SavingTheSettingsWritesTheFileAndRestartsOnTheNewPort) {
    ASSERT_TRUE(PumpUntil([] { return WebServer().BoundPort() != 0; }));
    const int oldPort = WebServer().BoundPort();
    const int newPort = test::FreeLoopbackPort();
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, newPort] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        modal->findChild<QLineEdit*>("Port")->setText(QString::number(newPort));
        modal->findChild<QPushButton*>("save")->click();
    });
    timer->start(10);
    window->openSettings();

    ASSERT_TRUE(PumpUntil([&] { return WebServer().BoundPort() == newPort; })) << server.Log();
    RawClient fresh(newPort);
    fresh.Send(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"));
    EXPECT_EQ(fresh.ReadAll(), NotFoundReply());
    RawClient old(oldPort);
    EXPECT_FALSE(old.connected());

    sys::IniFile file((server.dir / "k_depot.ini").string());
    EXPECT_EQ(file.GetInt("MAIN", "Port", -1), newPort);
    EXPECT_EQ(file.GetString("ADOServer", "ADOServer", ""), database.def().dataSource);
    EXPECT_EQ(file.GetInt("ADOServer", "UpdateServerPropertiesInterval", -1), 1);
    const std::string log = server.Log();
    const auto restart = log.find("PROGRAM: restart object");
    ASSERT_NE(restart, std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: END", restart), std::string::npos);
    EXPECT_NE(log.find("TKelvorWeb: socket server thread starting... " + std::to_string(newPort), restart),
              std::string::npos);
}

// --- The program itself on an X server ----------------------------------------------------


TEST(ProgramOnDisplayTest, WithoutArgumentsItIsAWindowProgramThatServesAndEndsOnSigterm) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    test::TestDatabase database(db::Backend::SQLite, true, true);
    const fs::path dir = fs::temp_directory_path() / ("depot-xprog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* file : {K_DEPOT_PATH, DORVIK_WINDOW_PATH})
        fs::copy_file(file, dir / fs::path(file).filename());
    const int port = test::FreeLoopbackPort();
    std::ofstream(dir / "k_depot.ini") << "[ADOServer]\nADOProvider=SQLite\nADOServer=" << database.def().dataSource
                                       << "\nSaveQueueCount=1\n[MAIN]\nPort=" << port << "\nAdvancedLog=1\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
        const std::string exe = (dir / "k_depot").string();
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string findWindow =
        "DISPLAY=" + x.display() + " xdotool search --name 'Kelvor Dorvik File Server' 2>/dev/null";
    EXPECT_TRUE(WaitFor([&] {
        FILE* f = ::popen(findWindow.c_str(), "r");
        char b[64] = {0};
        const bool found = f && std::fgets(b, sizeof b, f) != nullptr;
        if (f) ::pclose(f);
        return found;
    }));
    std::string reply;
    EXPECT_TRUE(WaitFor([&] {
        RawClient c(port);
        if (!c.connected()) return false;
        c.Send(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"));
        reply = c.ReadAll();
        return true;
    }));
    EXPECT_EQ(reply, NotFoundReply());

    ::kill(pid, SIGTERM);
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    if (status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string log;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("k_depot_", 0) == 0) log += ReadFile(e.path());
    EXPECT_NE(log.find("PROGRAM: exit /WinMain"), std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: END"), std::string::npos) << log;
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    // The in-process window needs no X server.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
