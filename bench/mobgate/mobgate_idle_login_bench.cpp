// What 10,000 logged-in drivers cost the drivers' server: CPU of its main worker thread
// (and of the whole process) while they idle, and the AUTH round trip while they are on.
// The program runs as a child process on loopback against an SQLite database.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;

namespace {

constexpr int kDrivers = 10000;
constexpr int kProbes = 50;  // extra drivers whose logins are timed

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to and including the next CR LF (drops keep-alives that arrive meanwhile
// when skipNoop).
std::string ReadLine(int fd, bool skipNoop = true) {
    std::string line;
    for (;;) {
        char ch;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return "";
        if (::recv(fd, &ch, 1, 0) != 1) return "";
        line += ch;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            if (skipNoop && line == "NOOP\r\n") {
                line.clear();
                continue;
            }
            return line;
        }
    }
}

long ThreadTicks(pid_t pid, const std::string& threadName, bool wholeProcess) {
    std::string path = "/proc/" + std::to_string(pid) + (wholeProcess ? "" : "/task");
    auto ticksOf = [](const std::string& stat) {
        std::ifstream f(stat);
        std::string s((std::istreambuf_iterator<char>(f)), {});
        auto close = s.rfind(')');
        if (close == std::string::npos) return 0L;
        std::istringstream in(s.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && in >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    };
    if (wholeProcess) return ticksOf(path + "/stat");
    for (auto& e : fs::directory_iterator(path)) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == threadName) return ticksOf((e.path() / "stat").string());
    }
    return -1;
}

struct Office {
    fs::path dir;
    std::unique_ptr<test::TestDatabase> database;
    pid_t pid = -1;
    int port = 0;
    std::vector<int> drivers;
    std::vector<int> probes;

    Office() {
        rlimit r{};
        ::getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);

        dir = fs::temp_directory_path() / ("mobgate-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
        auto c = database->connect();
        db::Transaction tx(*c);
        for (int i = 0; i < kDrivers + kProbes; ++i) {
            std::string n = std::to_string(i);
            c->exec("INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?)",
                    {db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n), db::Value(db::Now())});
        }
        tx.commit();

        port = FreePort();
        fs::copy_file(K_MOBGATE_PATH, dir / "k_mobgate", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "k_mobgate.ini") << "[ADOServer]\nADOProvider=SQLite\nADOServer="
                                             << database->def().dataSource << "\nSaveQueueCount=2\n[MAIN]\nPort="
                                             << port << "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=30\n";
        pid = ::fork();
        if (pid == 0) {
            ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
            std::string exe = (dir / "k_mobgate").string();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the port answers and the drivers are loaded (a login succeeds).
        for (int tries = 0; tries < 600; ++tries) {
            int fd = Connect(port);
            if (fd >= 0) {
                ReadLine(fd);
                std::string auth = "AUTH JLogin=\"d0\" JPassword=\"p0\"\r\n";
                ::send(fd, auth.data(), auth.size(), 0);
                bool ok = ReadLine(fd) == "AUTH ret=\"OK\"\r\n";
                ::close(fd);
                if (ok) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        auto login = [&](int i) {
            int fd = Connect(port);
            ReadLine(fd);
            std::string auth = "AUTH JLogin=\"d" + std::to_string(i) + "\" JPassword=\"p" + std::to_string(i) + "\"\r\n";
            ::send(fd, auth.data(), auth.size(), 0);
            ReadLine(fd);
            return fd;
        };
        for (int i = 0; i < kDrivers; ++i) drivers.push_back(login(i));
        for (int i = kDrivers; i < kDrivers + kProbes; ++i) probes.push_back(login(i));
    }
    ~Office() {
        for (int fd : drivers) ::close(fd);
        for (int fd : probes) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }
};

Office& TheOffice() {
    static Office office;
    return office;
}

void BM_IdleCost10000Drivers(benchmark::State& state) {
    Office& o = TheOffice();
    const long hz = ::sysconf(_SC_CLK_TCK);
    for (auto _ : state) {
        long main0 = ThreadTicks(o.pid, "mobgate-main", false);
        long proc0 = ThreadTicks(o.pid, "", true);
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        long main1 = ThreadTicks(o.pid, "mobgate-main", false);
        long proc1 = ThreadTicks(o.pid, "", true);
        state.counters["main_thread_cpu_pct"] = 100.0 * static_cast<double>(main1 - main0) / hz / secs;
        state.counters["process_cpu_pct"] = 100.0 * static_cast<double>(proc1 - proc0) / hz / secs;
        state.SetIterationTime(secs);
    }
}
BENCHMARK(BM_IdleCost10000Drivers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_AuthRoundTripWith10000Online(benchmark::State& state) {
    Office& o = TheOffice();
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        int i = static_cast<int>(next % o.probes.size());
        int fd = o.probes[i];
        ++next;
        std::string auth =
            "AUTH JLogin=\"d" + std::to_string(kDrivers + i) + "\" JPassword=\"p" + std::to_string(kDrivers + i) + "\"\r\n";
        auto t0 = std::chrono::steady_clock::now();
        ::send(fd, auth.data(), auth.size(), 0);
        std::string reply = ReadLine(fd);
        auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (reply != "AUTH ret=\"OK\"\r\n") state.SkipWithError("login refused");
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_AuthRoundTripWith10000Online)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
