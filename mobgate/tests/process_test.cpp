// The program itself: its day log's first lines, and SIGTERM ending it, also while it
// still waits for a database that does not answer.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"

namespace fs = std::filesystem;
using namespace dorvik;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mobgate-prog-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The program finds its ini and writes its log beside itself.
        fs::copy_file(K_MOBGATE_PATH, dir / "k_mobgate", fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }
    void Ini(const std::string& text) { std::ofstream(dir / "k_mobgate.ini") << text; }
    void Run() {
        pid = ::fork();
        if (pid == 0) {
            ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
            std::string exe = (dir / "k_mobgate").string();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    std::string Log() {
        for (auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("k_mobgate_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log") {
                std::ifstream f(e.path());
                std::stringstream ss;
                ss << f.rdbuf();
                return ss.str();
            }
        }
        return "";
    }
    bool LogHas(const std::string& text, int ms = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Log().find(text) != std::string::npos;
    }
    // Sends SIGTERM and waits for the exit; false when the program outlived the wait.
    bool Terminate(int ms) {
        ::kill(pid, SIGTERM);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Lines without their time stamps.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line.size() > 20 ? line.substr(20) : "");
        }
        return out;
    }

    fs::path dir;
    pid_t pid = -1;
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

}  // namespace
