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

using bench::AuthLine;
using bench::kAuthOk;
constexpr auto& ReadLine = bench::ReadReply;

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

    Fleet()
        : lines_([this](int fd, Group& group, std::string_view line) { Line(fd, group, line); },
                 [this](Group& group) {
                     std::lock_guard<std::mutex> g(closedLock_);
                     ++closed_[group];
                 }) {}
    // Before Start only.
    void Add(int fd, Group group) { lines_.Add(fd, group); }
    void Start() { lines_.Start(); }
    // Round trips completed by `group` over `seconds`, every member pinging at once.
    double RoundTripsPerSecond(Group group, int seconds) {
        roundTrips_ = 0;
        pinging_ = group;
        auto t0 = Clock::now();
        lines_.ForEach([&](int fd, Group& g) {
            if (g == group) SendAll(fd, "NOOP K=\"0\"\r\n");
        });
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
    void Line(int fd, Group group, std::string_view line) {
        if (line == "NOOP") {
            SendAll(fd, "NOOP\r\n");
            ++keepAlives_;
            return;
        }
        if (line.rfind("NOOP K=\"", 0) != 0 || pinging_ != group) return;
        ++roundTrips_;
        SendAll(fd, "NOOP K=\"" + std::to_string(roundTrips_.load()) + "\"\r\n");
    }

    std::atomic<int> pinging_{-1};
    std::atomic<long> roundTrips_{0};
    std::atomic<long> keepAlives_{0};
    std::mutex closedLock_;
    long closed_[3] = {0, 0, 0};
    bench::LineFleet<Group> lines_;  // last: its thread ends before the counters go
};

struct Office {
    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<bench::ChildInFolder> server;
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
        server = std::make_unique<bench::ChildInFolder>("mobgate-bench");
        server->Start(K_MOBGATE_PATH, "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database->def().dataSource +
                                          "\nSaveQueueCount=2\nUpdateDriversTimeInterval=" +
                                          std::to_string(kRefreshSeconds) + "\n[MAIN]\nPort=" + std::to_string(port) +
                                          "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=" +
                                          std::to_string(kKeepAliveSeconds) + "\nNOOPINTERVALCOUNT=3\n");
        pid = server->pid;
        // Up when a login succeeds (the drivers are loaded).
        const int up = bench::LogInWhenUp(port, kIdle + kActive + kProbes);
        if (up >= 0) ::close(up);
        fleet = std::make_unique<Fleet>();
        auto login = [&](int i) {
            std::string reply;
            const int fd = bench::LogIn(port, i, reply);
            if (fd < 0) {
                ++refusedLogins;
                return -1;
            }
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
        server.reset();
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
        const std::string reply = bench::ReadAuthReply(fd);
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
        const std::string reply = bench::ReadAuthReply(o.probes[i]);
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
