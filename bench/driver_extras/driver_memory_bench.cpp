// What a connected driver costs the drivers' server in memory: the program runs as a child
// process on loopback against an SQLite database; its resident size is read once the
// server is up and idle, and again after 10,000 drivers have logged in and each asked for
// what an application asks for after its login (INFO, INFZ, ZAAA). Goal: under 32 KiB per
// driver above the idle server.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::ReadLine;
using bench::SendAll;

namespace {

constexpr int kDrivers = 10000;

// Everything up to the answer of a keep-alive with this key.
bool SyncedWith(int fd, const std::string& key) {
    SendAll(fd, "NOOP K=\"" + key + "\"\r\n");
    const std::string end = "NOOP K=\"" + key + "\"\r\n";
    for (std::string l = ReadLine(fd); !l.empty(); l = ReadLine(fd))
        if (l == end) return true;
    return false;
}

long ResidentKiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string AuthLine(int driver) {
    return "AUTH JLogin=\"d" + std::to_string(driver) + "\" JPassword=\"p" + std::to_string(driver) + "\"\r\n";
}

void BM_MemoryPerConnectedDriver(benchmark::State& state) {
    bench::RaiseOpenFileLimit();
    const fs::path dir = fs::temp_directory_path() / ("mobgate-memory-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
    {
        auto c = database->connect();
        db::Transaction tx(*c);
        for (int i = 0; i <= kDrivers; ++i) {
            const std::string n = std::to_string(i);
            c->exec("INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, CarType, DateUpdate) VALUES (?, ?, ?, ?, ?, 1, ?)",
                    {db::Value("Водитель" + n), db::Value("Иван"), db::Value("Иванович"), db::Value("d" + n),
                     db::Value("p" + n), db::Value(db::Now())});
        }
        tx.commit();
    }
    const int port = test::FreeLoopbackPort();
    fs::copy_file(K_MOBGATE_PATH, dir / "k_mobgate", fs::copy_options::overwrite_existing);
    // Keep-alives far apart: the drivers here answer none.
    std::ofstream(dir / "k_mobgate.ini") << "[ADOServer]\nADOProvider=SQLite\nADOServer=" << database->def().dataSource
                                         << "\nSaveQueueCount=2\n[MAIN]\nPort=" << port
                                         << "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=3600\nNOOPINTERVALCOUNT=3\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
        ::chdir(dir.c_str());
        const std::string exe = (dir / "k_mobgate").string();
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::vector<int> fds;
    std::string problem;
    // Up when the extra driver logs in; then idle for a moment.
    bool up = false;
    for (int tries = 0; tries < 600 && !up; ++tries) {
        const int fd = Connect(port);
        if (fd >= 0) {
            ReadLine(fd);
            SendAll(fd, AuthLine(kDrivers));
            up = ReadLine(fd) == "AUTH ret=\"OK\"\r\n";
            ::close(fd);
        }
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!up) problem = "the server did not start";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = ResidentKiB(pid);

    for (int i = 0; i < kDrivers && problem.empty(); ++i) {
        const int fd = Connect(port);
        if (fd < 0) {
            problem = "connection refused at driver " + std::to_string(i);
            break;
        }
        fds.push_back(fd);
        ReadLine(fd);
        SendAll(fd, AuthLine(i));
        const std::string reply = ReadLine(fd);
        if (reply != "AUTH ret=\"OK\"\r\n") {
            problem = "d" + std::to_string(i) + ": " + reply;
            break;
        }
        SendAll(fd, "INFO\r\nINFZ\r\nZAAA\r\n");
        // CARS and a pending passenger offer per driver join here with those commands.
        if (!SyncedWith(fd, std::to_string(i))) problem = "no answer to driver " + std::to_string(i);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long loaded = ResidentKiB(pid);

    for (auto _ : state) {
        // The figure is the one measurement above.
    }
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    state.counters["idle_KiB"] = static_cast<double>(idle);
    state.counters["loaded_KiB"] = static_cast<double>(loaded);
    state.counters["KiB_per_driver"] = static_cast<double>(loaded - idle) / kDrivers;
    state.counters["goal_KiB_per_driver"] = 32;

    for (int fd : fds) ::close(fd);
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    database.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_MemoryPerConnectedDriver)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
