// The SMS service's window: the device lamps and the SQL lamp as the engine behind them
// sees its devices and database, the settings window's save restarting the engine, and
// the program itself on a private X server.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"
#include "servicekit/tests/service_testing.h"
#include "servicekit/tests/test_database.h"
#include "servicekit/window/window.h"
#include "textgate/engine/gsm_ports.h"
#include "textgate/frame/program.h"
#include "textgate/tests/modem_sim.h"

namespace fs = std::filesystem;
namespace w = sk::window;

namespace textgate::testing {
namespace {

// The engine's devices take their time to open: a longer wait than the other windows'.
bool PumpUntil(const std::function<bool()>& cond) {
    return sk::testing::PumpUntil(cond, 30000);
}

// The colours of the device lamps (rounded squares at y 20) and of the SQL bar, as painted.
std::vector<std::uint32_t> DeviceLamps(const w::StatusPicture& p) {
    std::vector<std::uint32_t> lamps;
    for (const auto& item : p.items)
        if (item.kind == w::StatusItem::Kind::Bar && item.y == 20)
            lamps.push_back(item.rgb);
    return lamps;
}

std::uint32_t SqlLamp(const w::StatusPicture& p) {
    for (const auto& item : p.items)
        if (item.kind == w::StatusItem::Kind::Bar && item.y == 70)
            return item.rgb;
    return 0;
}

constexpr std::uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00;

void AddModem(db::Connection& c, const std::string& port, int pos) {
    c.exec(
        "INSERT INTO DeviceState (Pos, isEnabled, DeviceType, PortName, MaxSmsLength, "
        "SendGSMCommandTimeInterval, "
        "CheckNewSMSRate, TimeOut, COMPortName) VALUES (?, 1, 0, 'Modem', 67, 200, 0, 30, ?)",
        {db::Value(pos), db::Value(port)});
}

class WindowTest : public ::testing::Test, protected sk::testing::ServiceWindowFixture {
  protected:
    void SetUp() override {
        db_ = std::make_unique<dorvik::test::TestDatabase>(db::Backend::SQLite);
        dir_ = fs::temp_directory_path() / ("textgate-window-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The devices write their port logs into the current folder: the test's own.
        oldDir_ = fs::current_path();
        fs::current_path(dir_);
        g_deviceTimersDueMs = 50;
        g_fetchDueMs = 50;
        TextgateSettings& s = Settings();
        s = TextgateSettings{};
        sk::testing::UseDatabase(s, db_->def(), 1);
        s.GetNewSMSTimeInterval = 1;
    }
    void TearDown() override {
        CloseWindow();
        Engine().SetRepaint(nullptr);
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }
    void Open() { OpenWindow(MakeWindowProgram, (dir_ / "k_textgate.ini").string()); }
    w::StatusPicture Painted() {
        window_->statusView()->repaint();
        return window_->statusView()->lastPicture();
    }

    std::unique_ptr<dorvik::test::TestDatabase> db_;
    fs::path dir_;
    fs::path oldDir_;
    w::WindowProgram& program_ = program;
    std::unique_ptr<w::MainWindow>& window_ = window;
};

TEST_F(WindowTest, LampsShowEachDeviceAndTheDatabase) {
    PtyModem modem;
    auto c = db_->connect();
    AddModem(*c, modem.Path(), 1);
    AddModem(*c, (dir_ / "no-such-port").string(), 2);
    Open();
    ASSERT_TRUE(PumpUntil([&] {
        const auto lamps = DeviceLamps(Painted());
        return lamps.size() == 8 && lamps[0] == kGreen;
    }));
    const w::StatusPicture p = Painted();
    const std::vector<std::uint32_t> lamps = DeviceLamps(p);
    EXPECT_EQ(lamps[1], kRed);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(lamps[i], kBlue) << i;
    EXPECT_EQ(SqlLamp(p), kGreen);
    EXPECT_EQ(window_->windowTitle().toStdString(), "K_TEXTGATE DORVIK модуль " + program_.version);
}

TEST_F(WindowTest, SavingTheSettingsWritesTheFileAndRestartsTheEngine) {
    PtyModem modem;
    auto c = db_->connect();
    AddModem(*c, modem.Path(), 1);
    Open();
    auto initialisations = [&] {
        const auto commands = modem.Sim().Commands();
        return std::count(commands.begin(), commands.end(), "AT");
    };
    ASSERT_TRUE(PumpUntil([&] { return initialisations() == 1; }));
    w::SettingsDialog dialog(program_, window_.get());
    window_->saveAndRestart(dialog);
    // The engine stops (the port closes) and starts again: the modem is initialised anew.
    ASSERT_TRUE(PumpUntil([&] { return initialisations() == 2; }));
    std::ifstream ini(dir_ / "k_textgate.ini");
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(text.str().find("ADOServer=" + db_->def().dataSource), std::string::npos);
    EXPECT_NE(text.str().find("GetNewSMSTimeInterval=1"), std::string::npos);
}

// The program itself, started without arguments on a private X server (xvfb-run): its
// window comes up under its title, and SIGTERM ends it as the close question's OK does.
TEST(ProgramOnDisplayTest, WithoutArgumentsItShowsItsWindowAndSigtermEndsIt) {
    const fs::path dir = fs::temp_directory_path() / ("textgate-xprog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* file : {K_TEXTGATE_PATH, DORVIK_WINDOW_PATH})
        fs::copy_file(file, dir / fs::path(file).filename());
    dorvik::test::TestDatabase database(db::Backend::SQLite);
    std::ofstream(dir / "k_textgate.ini")
        << "[ADOServer]\nADOProvider=SQLite\nADOServer=" << database.def().dataSource
        << "\nADOPassword=NotInTheLog42\nAdvancedLog=1\n";
    std::ofstream(dir / "run.sh")
        << "cd '" << dir.string() << "'\n"
        << "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 ./k_textgate &\n"
        << "p=$!\n"
        << "for i in $(seq 150); do\n"
        << "  LC_ALL=C.UTF-8 xdotool search --name 'K_TEXTGATE DORVIK' >/dev/null 2>&1 && "
           "{ echo shown; break; }\n"
        << "  sleep 0.1\n"
        << "done\n"
        // A stop asked before the start has begun has nothing to stop: wait for the start.
        << "for i in $(seq 150); do\n"
        << "  grep -qs 'PROGRAM: starting' k_textgate_* && break\n"
        << "  sleep 0.1\n"
        << "done\n"
        << "kill -TERM $p\n"
        << "wait $p\n"
        << "echo ended $?\n";
    const std::string command = "xvfb-run -a sh '" + (dir / "run.sh").string() + "' 2>/dev/null";
    std::string out;
    // xvfb-run -a picks its display number by a look at the lock files: beside other X servers
    // starting at the same moment it may lose the number and start nothing, printing nothing.
    for (int attempt = 0; attempt < 3 && out.empty(); ++attempt) {
        if (FILE* f = ::popen(command.c_str(), "r")) {
            char b[256];
            while (std::fgets(b, sizeof b, f)) out += b;
            ::pclose(f);
        }
    }
    EXPECT_NE(out.find("shown"), std::string::npos) << out;
    EXPECT_NE(out.find("ended 0"), std::string::npos) << out;
    std::string log;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("k_textgate_", 0) != 0)
            continue;
        std::ifstream f(e.path());
        std::stringstream ss;
        ss << f.rdbuf();
        log += ss.str();
    }
    EXPECT_NE(log.find("PROGRAM: Программа завершила работу"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotInTheLog42"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace textgate::testing

int main(int argc, char** argv) {
    return sk::testing::RunWindowTests(argc, argv);
}
