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
#include "servicekit/tests/service_testing.h"
#include "servicekit/window/window.h"

namespace w = sk::window;
using namespace depot;
using namespace depot::testing;
using namespace dorvik;

namespace {

using sk::testing::LampOf;
using sk::testing::PumpUntil;
using sk::testing::TextOf;

// A database and a prepared server folder are made for each test, then the window program runs in
// this process on that folder's ini file, so a test can compare what the window draws with what
// WebServer() reports.
class WindowTest : public ::testing::Test, protected sk::testing::ServiceWindowFixture {
  protected:
    void SetUp() override {
        // The folder has to be prepared first: the next line opens the window on the ini file in
        // server.dir.
        server.Prepare(database.def(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        OpenWindow(MakeWindowProgram, (server.dir / "k_depot.ini").string());
    }
    void TearDown() override {
        // The window goes first and its repaint hook next, since WebServerQ::OnConnectionClosed
        // calls its repaint function whenever a connection ends, which stopping the server can
        // bring about.
        CloseWindow();
        SetRepaintMainWindow(nullptr);
        server.Stop();
    }

    // Declared before the server, so it is built first and destroyed last.
    test::TestDatabase database{db::Backend::SQLite, true, true};
    ServerFixture server;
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
    // SocketThread starts listening only after the ready event, so the port may still be 0 for a
    // while after the window is up.
    ASSERT_TRUE(PumpUntil([] { return WebServer().BoundPort() != 0; }));
    EXPECT_EQ(TextOf(view(), "Connections:"), "Connections:0");
    {
        // These two send nothing and just stay open; they are the 2 that the window has to show
        // once the third connection has gone.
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
    // Leaving the block ends both clients, and their closing asks for the repaint, so no extra
    // connection is needed here.
    EXPECT_TRUE(PumpUntil([&] { return TextOf(view(), "Connections:") == "Connections:0"; }));
}

TEST_F(WindowTest, SavingTheSettingsWritesTheFileAndRestartsOnTheNewPort) {
    ASSERT_TRUE(PumpUntil([] { return WebServer().BoundPort() != 0; }));
    const int oldPort = WebServer().BoundPort();
    const int newPort = test::FreeLoopbackPort();
    // The timer has to be running before openSettings is called: a modal dialog runs its own event
    // loop, and the click must come from inside it. It looks again at each tick until the dialog
    // is up.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, newPort] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the click, which can run further events: another tick would press save
        // twice. Deletion is deferred because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        // Both widgets are found by their Qt object names, which must stay the same as those the
        // dialog sets.
        modal->findChild<QLineEdit*>("Port")->setText(QString::number(newPort));
        modal->findChild<QPushButton*>("save")->click();
    });
    timer->start(10);
    window->openSettings();

    // Waiting for a port other than 0 would not do: the old server may still report its own until
    // the restart.
    ASSERT_TRUE(PumpUntil([&] { return WebServer().BoundPort() == newPort; })) << server.Log();
    RawClient fresh(newPort);
    // Key 0 is refused after the login but before the database is asked for a file, so the 404
    // shows that the new server answers and accepts the login; a refused login would give 401.
    fresh.Send(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"));
    EXPECT_EQ(fresh.ReadAll(), NotFoundReply());
    RawClient old(oldPort);
    EXPECT_FALSE(old.connected());

    sys::IniFile file((server.dir / "k_depot.ini").string());
    EXPECT_EQ(file.GetInt("MAIN", "Port", -1), newPort);
    // Only the port was typed in, so these two values show that the save keeps the other settings
    // in the file.
    EXPECT_EQ(file.GetString("ADOServer", "ADOServer", ""), database.def().dataSource);
    EXPECT_EQ(file.GetInt("ADOServer", "UpdateServerPropertiesInterval", -1), 1);
    const std::string log = server.Log();
    // The searches below begin at this position, so log lines of the first start cannot satisfy
    // them.
    const auto restart = log.find("PROGRAM: restart object");
    ASSERT_NE(restart, std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: END", restart), std::string::npos);
    EXPECT_NE(log.find("TKelvorWeb: socket server thread starting... " + std::to_string(newPort), restart),
              std::string::npos);
}

// --- The program itself ---------------------------------------------------------------------

// A setting, an address or a database that does not fit stops the start with which setting,
// which value and what it must be, and an exit code that is not 0; the photo server never
// runs with no port open.
TEST(ProgramStartTest, SettingsAddressesAndDatabasesThatDoNotFitStopTheStart) {
    // The exit code is 2 for a setting whose value does not fit, and 1 for an address, port or
    // database that cannot be used. The expected text is a fragment that leaves out what varies,
    // such as the ini file's path.
    struct Case {
        const char* what;
        std::string main;     // MAIN keys
        std::string ado;      // more ADOServer keys
        std::string address;  // DORVIK_BIND_ADDRESS
        std::string sql;      // run on the database first
        bool portInUse;
        int exit;
        std::string said;
    };
    // 91536 is 65536 + 26000: cut to 16 bits it would pass as port 26000, so the range must be
    // checked on the full number. Port=0 keeps the port from being the reason in the cases about
    // something else.
    const Case cases[] = {
        {"a port past the range", "Port=91536\n", "", "127.0.0.1", "", false, 2,
         "setting Port=91536 (section MAIN of "},
        {"a port that is no number", "Port=abc\n", "", "127.0.0.1", "", false, 2,
         "setting Port=abc (section MAIN of "},
        {"SQL threads past the range", "Port=0\n", "SaveQueueCount=100000\n", "127.0.0.1", "", false, 2,
         ") must be a whole number from 0 to 64"},
        {"an address not of this machine", "Port=0\n", "", "192.0.2.55", "", false, 1,
         "DORVIK_BIND_ADDRESS=192.0.2.55 must be an address of this machine"},
        {"a port another program holds", "", "", "127.0.0.1", "", true, 1,
         " must be a port no other program listens on at 127.0.0.1"},
        {"a newer schema", "Port=0\n", "", "127.0.0.1",
         "INSERT INTO SCHEMA_APPLIED (Level, Name) VALUES (999, '999_future.sql')", false, 1,
         "the database's schema is newer than this program's: level 999"},
        {"no settings row", "Port=0\n", "", "127.0.0.1", "DROP TABLE PROPERTIES", false, 1,
         "but no settings row in PROPERTIES"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::TestDatabase database(db::Backend::SQLite, true, true);
        if (!k.sql.empty())
            database.connect()->exec(k.sql);
        sk::testing::ServiceProcess program("depot-start-" + std::to_string(::getpid()), {K_DEPOT_PATH});
        // Opened in each case, though only the port-in-use case puts its number in the settings.
        // It must stay open until RunRefused returns, or the program could bind the port.
        const test::LoopbackListener held = test::ListenOnLoopback(1);
        const std::string main = k.portInUse ? "Port=" + std::to_string(held.port) + "\n" : k.main;
        // A case's own ADOServer keys replace the default SaveQueueCount=1 instead of following
        // it, so the key stands in the section once.
        program.Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource + "\n" +
                    (k.ado.empty() ? "SaveQueueCount=1\n" : k.ado) + "[MAIN]\n" + main + "AdvancedLog=1\n");
        program.bindAddress = k.address;
        const sk::testing::ServiceProcess::Refusal r = program.RunRefused(k.said);
        ::close(held.fd);
        EXPECT_EQ(r.exit, k.exit);
        EXPECT_TRUE(r.told) << program.Stderr() << program.Log();
    }
}

// --- The program itself on an X server ----------------------------------------------------

TEST(ProgramOnDisplayTest, WithoutArgumentsItIsAWindowProgramThatServesAndEndsOnSigterm) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    test::TestDatabase database(db::Backend::SQLite, true, true);
    sk::testing::ServiceProcess program("depot-xprog-" + std::to_string(::getpid()),
                                        {K_DEPOT_PATH, DORVIK_WINDOW_PATH});
    // The test connects from outside the process, so it needs a port number it knows beforehand.
    const int port = test::FreeLoopbackPort();
    program.Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                "\nSaveQueueCount=1\n[MAIN]\nPort=" + std::to_string(port) + "\nAdvancedLog=1\n");
    program.Run({}, "", x.display());
    EXPECT_TRUE(WaitFor([&] { return sk::testing::WindowShown(x.display(), "Kelvor Dorvik File Server"); }));
    std::string reply;
    // The window can appear before the port is open, so a refused connection means try again. Any
    // reply ends the wait and is compared afterwards, so a wrong one is shown in the failure.
    EXPECT_TRUE(WaitFor([&] {
        RawClient c(port);
        if (!c.connected())
            return false;
        c.Send(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"));
        reply = c.ReadAll();
        return true;
    }));
    EXPECT_EQ(reply, NotFoundReply());

    ::kill(program.pid, SIGTERM);
    const int status = program.WaitExit(10000);
    EXPECT_NE(status, -1) << "still running 10 s after SIGTERM";
    // A process killed by the signal's default action would fail WIFEXITED; exit code 0 means the
    // program handled SIGTERM and ended by itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = program.Log();
    EXPECT_NE(log.find("PROGRAM: exit /WinMain"), std::string::npos) << log;
    EXPECT_NE(log.find("PROGRAM: END"), std::string::npos) << log;
}

}  // namespace

// Widgets need a QApplication before the first one is made, which GoogleTest's stock main does not
// create.
int main(int argc, char** argv) {
    return sk::testing::RunWindowTests(argc, argv);
}
