// The drivers' server with 10,000 drivers logged in, run as a child process on loopback
// against an SQLite database; the benchmark is the drivers.
//
// - every login reply is checked, and the database is asked how many are online;
// - logins timed with 10,000 online: a fresh connection (greeting and AUTH) and an AUTH
//   repeated on an open connection;
// - what the idle drivers cost the whole process over more than a minute that holds keep-
//   alive rounds the drivers answer and drivers refreshes with changed rows;
// - NOOP round trips of the 100 active drivers that stand last in the drivers list, against
//   a minimal epoll line-echo server measured in the same run, with the same clients
//   (goal: at least half of its rate).
//
// One thread of this program plays every connected driver (and the echo server's clients):
// it answers the server's keep-alives, and for the active group it sends the next NOOP as
// soon as the last one came back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_cpu.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::EchoServer;
using bench::Percentiles;
using bench::SendAll;
using bench::Ticks;

namespace {

constexpr int kIdle = 10000;
constexpr int kActive = 100;  // logged in after the idle ones: last in the drivers list
constexpr int kProbes = 50;   // drivers whose logins are timed
constexpr int kKeepAliveSeconds = 20;
constexpr int kRefreshSeconds = 20;
constexpr int kIdleWindowSeconds = 65;
constexpr int kRoundTripSeconds = 4;

using Clock = std::chrono::steady_clock;

// The next line that is not one of the server's keep-alives.
std::string ReadLine(int fd) {
    std::string line;
    do line = bench::ReadLine(fd);
    while (line == "NOOP\r\n");
    return line;
}

std::string AuthLine(int driver) {
    return "AUTH JLogin=\"d" + std::to_string(driver) + "\" JPassword=\"p" + std::to_string(driver) + "\"\r\n";
}

const std::string kAuthOk = "AUTH ret=\"OK\"\r\n";

// CPU ticks of the whole process and of each of its threads by name.
std::unordered_map<std::string, long> CpuTicks(pid_t pid) {
    std::unordered_map<std::string, long> out;
    const fs::path proc = "/proc/" + std::to_string(pid);
    out[""] = Ticks(proc / "stat");
    for (auto& e : fs::directory_iterator(proc / "task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out[name] += Ticks(e.path() / "stat");
    }
    return out;
}

// Every connected driver, played by one thread.
class Fleet {
public:
    enum Group { kIdleGroup, kMobgateActive, kEchoActive };

    Fleet() : epollFd_(::epoll_create1(0)) {}
    ~Fleet() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& [fd, c] : conns_) ::close(fd);
        ::close(epollFd_);
    }
    // Before Start only.
    void Add(int fd, Group group) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        conns_[fd] = Conn{group, {}};
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Round trips completed by `group` over `seconds`, every member pinging at once.
    double RoundTripsPerSecond(Group group, int seconds) {
        roundTrips_ = 0;
        pinging_ = group;
        auto t0 = Clock::now();
        for (auto& [fd, c] : conns_) {
            if (c.group == group) SendAll(fd, "NOOP K=\"0\"\r\n");
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long done = roundTrips_;
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        pinging_ = -1;
        // Let the last answers in flight arrive before the next measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return static_cast<double>(done) / secs;
    }
    long KeepAlivesAnswered() const { return keepAlives_; }
    long Closed(Group group) {
        std::lock_guard<std::mutex> g(closedLock_);
        return closed_[group];
    }

private:
    struct Conn {
        Group group;
        std::string in;
    };
    void Run() {
        epoll_event events[512];
        char buf[65536];
        while (!stop_) {
            int n = ::epoll_wait(epollFd_, events, 512, 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                auto it = conns_.find(fd);
                if (it == conns_.end()) continue;
                Conn& c = it->second;
                ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
                    std::lock_guard<std::mutex> g(closedLock_);
                    ++closed_[c.group];
                    continue;
                }
                if (got < 0) continue;
                c.in.append(buf, static_cast<std::size_t>(got));
                std::size_t pos;
                while ((pos = c.in.find("\r\n")) != std::string::npos) {
                    Line(fd, c, std::string_view(c.in).substr(0, pos));
                    c.in.erase(0, pos + 2);
                }
            }
        }
    }
    void Line(int fd, Conn& c, std::string_view line) {
        if (line == "NOOP") {
            SendAll(fd, "NOOP\r\n");
            ++keepAlives_;
            return;
        }
        if (line.rfind("NOOP K=\"", 0) != 0 || pinging_ != c.group) return;
        ++roundTrips_;
        SendAll(fd, "NOOP K=\"" + std::to_string(roundTrips_.load()) + "\"\r\n");
    }

    int epollFd_;
    std::unordered_map<int, Conn> conns_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> pinging_{-1};
    std::atomic<long> roundTrips_{0};
    std::atomic<long> keepAlives_{0};
    std::mutex closedLock_;
    long closed_[3] = {0, 0, 0};
};

struct Office {
    fs::path dir;
    std::unique_ptr<test::TestDatabase> database;
    pid_t pid = -1;
    int port = 0;
    std::vector<int> probes;
    int refusedLogins = 0;
    std::string firstRefusal;
    long onlineInDatabase = 0;
    std::unique_ptr<EchoServer> echo;
    std::unique_ptr<Fleet> fleet;

    Office() {
        bench::RaiseOpenFileLimit();

        dir = fs::temp_directory_path() / ("mobgate-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
        {
            auto c = database->connect();
            db::Transaction tx(*c);
            // One more: the driver whose login tells that the server is up.
            for (int i = 0; i <= kIdle + kActive + kProbes; ++i) {
                std::string n = std::to_string(i);
                c->exec("INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?)",
                        {db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n), db::Value(db::Now())});
            }
            tx.commit();
        }

        port = test::FreeLoopbackPort();
        fs::copy_file(K_MOBGATE_PATH, dir / "k_mobgate", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "k_mobgate.ini") << "[ADOServer]\nADOProvider=SQLite\nADOServer="
                                             << database->def().dataSource
                                             << "\nSaveQueueCount=2\nUpdateDriversTimeInterval=" << kRefreshSeconds
                                             << "\n[MAIN]\nPort=" << port
                                             << "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=" << kKeepAliveSeconds
                                             << "\nNOOPINTERVALCOUNT=3\n";
        pid = ::fork();
        if (pid == 0) {
            ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
            ::chdir(dir.c_str());
            std::string exe = (dir / "k_mobgate").string();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up when a login succeeds (the drivers are loaded).
        for (int tries = 0; tries < 600; ++tries) {
            int fd = Connect(port);
            if (fd >= 0) {
                ReadLine(fd);
                SendAll(fd, AuthLine(kIdle + kActive + kProbes));
                bool ok = ReadLine(fd) == kAuthOk;
                ::close(fd);
                if (ok) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        fleet = std::make_unique<Fleet>();
        auto login = [&](int i) {
            int fd = Connect(port);
            if (fd < 0) {
                ++refusedLogins;
                return -1;
            }
            ReadLine(fd);
            SendAll(fd, AuthLine(i));
            const std::string reply = ReadLine(fd);
            if (reply != kAuthOk) {
                if (refusedLogins++ == 0) firstRefusal = "d" + std::to_string(i) + ": " + reply;
            }
            return fd;
        };
        for (int i = 0; i < kIdle; ++i) {
            int fd = login(i);
            if (fd >= 0) fleet->Add(fd, Fleet::kIdleGroup);
        }
        for (int i = kIdle; i < kIdle + kActive; ++i) {
            int fd = login(i);
            if (fd >= 0) fleet->Add(fd, Fleet::kMobgateActive);
        }
        for (int i = kIdle + kActive; i < kIdle + kActive + kProbes; ++i) probes.push_back(login(i));

        echo = std::make_unique<EchoServer>();
        for (int i = 0; i < kActive; ++i) fleet->Add(Connect(echo->port()), Fleet::kEchoActive);
        fleet->Start();

        // The online marks are queued writes: wait until they are all in.
        auto c = database->connect();
        for (int i = 0; i < 300; ++i) {
            auto rs = c->query(
                "SELECT COUNT(*) FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver "
                "WHERE P.isOnline = 1 AND D.FA LIKE 'Bench%' AND D.JLogin <> ?",
                {db::Value("d" + std::to_string(kIdle + kActive + kProbes))});
            onlineInDatabase = rs.empty() ? 0 : rs.row(0).at(0).asInt();
            if (onlineInDatabase >= kIdle + kActive + kProbes) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Office() {
        fleet.reset();
        echo.reset();
        for (int fd : probes) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }

    // False (and the benchmark skipped with the reason) unless every driver is logged in.
    bool Ready(benchmark::State& state) const {
        if (refusedLogins > 0) {
            state.SkipWithError(("logins refused: " + std::to_string(refusedLogins) + ", first " + firstRefusal).c_str());
            return false;
        }
        if (onlineInDatabase < kIdle + kActive + kProbes) {
            state.SkipWithError(("online in the database: " + std::to_string(onlineInDatabase)).c_str());
            return false;
        }
        return true;
    }
};

Office& TheOffice() {
    static Office office;
    return office;
}

// A driver's application starting: connect, greeting, AUTH (the driver's earlier
// connection is then closed by the server).
void BM_FreshLoginWith10000Online(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state)) return;
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(next++ % o.probes.size());
        auto t0 = Clock::now();
        int fd = Connect(o.port);
        const std::string greeting = ReadLine(fd);
        SendAll(fd, AuthLine(kIdle + kActive + i));
        const std::string reply = ReadLine(fd);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        if (greeting != "+OK JAVA server ready\r\n" || reply != kAuthOk) {
            state.SkipWithError(("login refused: " + greeting + reply).c_str());
            break;
        }
        ::close(o.probes[i]);
        o.probes[i] = fd;
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    Percentiles(state, micros);
}
BENCHMARK(BM_FreshLoginWith10000Online)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_RepeatedAuthWith10000Online(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state)) return;
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(next++ % o.probes.size());
        auto t0 = Clock::now();
        SendAll(o.probes[i], AuthLine(kIdle + kActive + i));
        const std::string reply = ReadLine(o.probes[i]);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        if (reply != kAuthOk) {
            state.SkipWithError(("login refused: " + reply).c_str());
            break;
        }
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    Percentiles(state, micros);
}
BENCHMARK(BM_RepeatedAuthWith10000Online)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Over the window the server sends keep-alives (the drivers answer each) and refreshes its
// drivers, a hundred of them changed in the database meanwhile.
void BM_IdleCost10000Drivers(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state)) return;
    const long hz = ::sysconf(_SC_CLK_TCK);
    for (auto _ : state) {
        const long keepAlives0 = o.fleet->KeepAlivesAnswered();
        auto before = CpuTicks(o.pid);
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleWindowSeconds / 2));
        {
            auto c = o.database->connect();
            c->exec("UPDATE DRIVERS SET FA = FA || '.', DateUpdate = ? WHERE JLogin IN "
                    "(SELECT JLogin FROM DRIVERS WHERE FA LIKE 'Bench%' ORDER BY UniKey LIMIT 100)",
                    {db::Value(db::Now())});
        }
        std::this_thread::sleep_for(std::chrono::seconds(kIdleWindowSeconds - kIdleWindowSeconds / 2));
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        auto after = CpuTicks(o.pid);
        auto pct = [&](const std::string& name) {
            return 100.0 * static_cast<double>(after[name] - before[name]) / static_cast<double>(hz) / secs;
        };
        state.counters["process_cpu_pct"] = pct("");
        state.counters["main_thread_cpu_pct"] = pct("mobgate-main");
        state.counters["socket_thread_cpu_pct"] = pct("mobgate-socket");
        state.counters["keepalives_answered"] = static_cast<double>(o.fleet->KeepAlivesAnswered() - keepAlives0);
        state.counters["idle_drivers_dropped"] = static_cast<double>(o.fleet->Closed(Fleet::kIdleGroup));
        state.SetIterationTime(secs);
        if (o.fleet->KeepAlivesAnswered() - keepAlives0 < kIdle)
            state.SkipWithError("no keep-alive round reached every driver in the window");
    }
}
BENCHMARK(BM_IdleCost10000Drivers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Three alternating measures of each; the best of each is compared.
void BM_NoopRoundTripsOf100ActiveVsEchoServer(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state)) return;
    for (auto _ : state) {
        double server = 0, echo = 0;
        for (int round = 0; round < 3; ++round) {
            server = std::max(server, o.fleet->RoundTripsPerSecond(Fleet::kMobgateActive, kRoundTripSeconds));
            echo = std::max(echo, o.fleet->RoundTripsPerSecond(Fleet::kEchoActive, kRoundTripSeconds));
        }
        state.counters["server_round_trips_per_s"] = server;
        state.counters["echo_round_trips_per_s"] = echo;
        state.counters["ratio_to_echo"] = echo > 0 ? server / echo : 0;
        state.counters["goal_half_met"] = echo > 0 && server / echo >= 0.5 ? 1 : 0;
        state.counters["active_drivers_dropped"] = static_cast<double>(o.fleet->Closed(Fleet::kMobgateActive));
        state.SetIterationTime(6.0 * kRoundTripSeconds);
    }
}
BENCHMARK(BM_NoopRoundTripsOf100ActiveVsEchoServer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
