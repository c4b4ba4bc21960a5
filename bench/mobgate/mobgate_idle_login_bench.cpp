// The drivers' server with a fleet logged in (10,000 drivers, or DORVIK_BENCH_DRIVERS), run
// as a child process on loopback against the demo office's SQLite database, whose orders
// cycle through the distribution (each withdrawal tells every free driver); the benchmark
// is the drivers. Every figure is measured in rounds (three, or DORVIK_BENCH_ROUNDS) and
// printed as min / median / max beside its reference measured in the same rounds:
//
// - fresh logins p50 and p99 while the orders cycle: a new connection from a loopback
//   address of its own, the greeting and the AUTH of a driver who is not online, beside a
//   minimal epoll echo server's connect and line round trip (goal: p99 under 5 ms), and
//   apart the p99 of each half: the connect to the greeting, the AUTH to its answer;
// - the whole process's CPU over windows that hold a keep-alive round every driver
//   answers, with the orders in distribution and again after they are gone;
// - NOOP round trips of the 100 active drivers that stand last in the drivers list,
//   against the echo server with as many clients, each side played by a thread of its own
//   that reads nothing else (the idle fleet's withdrawals have a reader of their own), the
//   echo server pinned where the server is; every answer's number is checked (goal: at
//   least 0.8 of the echo server's rate);
// - beside the idle cost while orders cycle, what a minimal server pays for the same
//   withdrawal lines sent once a second to as many connections, its whole process charged
//   as the server's is (the kernel's share of a loopback send is most of it); goal: the
//   server's cost at most 1.2 times the minimal server's.
//
// DORVIK_BENCH_SERVER_CPUS pins the server and the minimal server (e.g. "2-3"); pin the
// benchmark itself with taskset.
//
// DORVIK_BENCH_LOG=1 runs the server with that log level and keeps its folder (and log);
// DORVIK_BENCH_MINIMAL_ONLY=<lines> measures only the minimal server; DORVIK_BENCH_LOGINS
// sets the fresh logins timed per round (1,000: the p99 of 200 is their second worst, one
// stall of the machine's alone).
//
// Every login reply is checked, and the database is asked how many are online.
//
//   build/bin/mobgate_idle_login_bench
//   DORVIK_BENCH_PROGRAM=/other/k_mobgate DORVIK_BENCH_DRIVERS=19000 build/bin/mobgate_idle_login_bench
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/child_cpu.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::EchoServer;
using bench::PeerAddress;
using bench::SendAll;
using bench::Ticks;

namespace {

using bench::EnvInt;
using bench::PinTo;
using bench::Quantile;
using bench::Spread;

constexpr int kActive = 100;  // logged in after the idle ones: last in the drivers list
constexpr int kProbes = 50;   // drivers logged in beside the fleet
constexpr int kKeepAliveSeconds = 20;
constexpr int kRefreshSeconds = 20;
constexpr int kIdleWindowSeconds = 21;  // holds one keep-alive round
constexpr int kRoundTripSeconds = 3;

using Clock = std::chrono::steady_clock;

// The next line that starts with `prefix`; what the server pushes meanwhile (keep-alives,
// withdrawals of orders) is passed over. Empty when the connection ended first.
std::string ReadReply(int fd, std::string_view prefix) {
    for (;;) {
        std::string line = bench::ReadLine(fd);
        if (line.empty() || line.rfind(prefix, 0) == 0)
            return line;
    }
}

std::string AuthLine(int driver) {
    return "AUTH JLogin=\"d" + std::to_string(driver) + "\" JPassword=\"p" + std::to_string(driver) +
           "\"\r\n";
}

const std::string kAuthOk = "AUTH ret=\"OK\"\r\n";
const std::string kGreeting = "+OK JAVA server ready\r\n";

// Every connected driver, played by one thread.
class Fleet {
  public:
    enum Group { kIdleGroup, kMobgateActive, kEchoActive };

    Fleet() : epollFd_(::epoll_create1(0)) {}
    ~Fleet() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (auto& [fd, c] : conns_) ::close(fd);
        ::close(epollFd_);
    }
    // Before Start only.
    void Add(int fd, Group group) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        conns_[fd] = Conn{group, {}, 0};
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Round trips completed by `group` over `seconds`, every member pinging at once; each
    // answer must carry the number its question did.
    double RoundTripsPerSecond(Group group, int seconds) {
        roundTrips_ = 0;
        pinging_ = group;
        auto t0 = Clock::now();
        for (auto& [fd, c] : conns_) {
            if (c.group != group)
                continue;
            c.expect = ++asked_;
            SendAll(fd, "NOOP K=\"" + std::to_string(c.expect) + "\"\r\n");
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
    long WrongAnswers() const { return wrong_; }
    long Withdrawals() const { return withdrawals_; }
    long Closed(Group group) {
        std::lock_guard<std::mutex> g(closedLock_);
        return closed_[group];
    }

  private:
    struct Conn {
        Group group;
        std::string in;
        long expect = 0;  // the number of the NOOP this connection waits the answer of
    };
    void Run() {
        epoll_event events[512];
        char buf[65536];
        while (!stop_) {
            int n = ::epoll_wait(epollFd_, events, 512, 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                auto it = conns_.find(fd);
                if (it == conns_.end())
                    continue;
                Conn& c = it->second;
                ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
                    std::lock_guard<std::mutex> g(closedLock_);
                    ++closed_[c.group];
                    continue;
                }
                if (got < 0)
                    continue;
                c.in.append(buf, static_cast<std::size_t>(got));
                std::size_t pos, from = 0;
                while ((pos = c.in.find("\r\n", from)) != std::string::npos) {
                    Line(fd, c, std::string_view(c.in).substr(from, pos - from));
                    from = pos + 2;
                }
                c.in.erase(0, from);
            }
        }
    }
    void Line(int fd, Conn& c, std::string_view line) {
        if (line == "NOOP") {
            SendAll(fd, "NOOP\r\n");
            ++keepAlives_;
            return;
        }
        if (line.rfind("REJE", 0) == 0) {
            ++withdrawals_;
            return;
        }
        if (line.rfind("NOOP K=\"", 0) != 0)
            return;
        if (line != "NOOP K=\"" + std::to_string(c.expect) + "\"") {
            ++wrong_;
            return;
        }
        if (pinging_ != c.group)
            return;
        ++roundTrips_;
        c.expect = ++asked_;
        SendAll(fd, "NOOP K=\"" + std::to_string(c.expect) + "\"\r\n");
    }

    int epollFd_;
    std::unordered_map<int, Conn> conns_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> pinging_{-1};
    std::atomic<long> roundTrips_{0};
    std::atomic<long> keepAlives_{0};
    std::atomic<long> withdrawals_{0};
    std::atomic<long> wrong_{0};
    std::atomic<long> asked_{0};
    std::mutex closedLock_;
    long closed_[3] = {0, 0, 0};
};

// The reference for the idle cost while orders cycle: a minimal server that sends each of
// `conns` loopback connections `lines` withdrawal lines in one send once a second, which is
// the least the drivers' server can do for the same drivers; read by a fleet like theirs.
// The sender is a process of its own (pinned where the server is), charged its whole CPU
// as the server is. Percent of a core in each round; empty when a reader was dropped or a
// round's lines did not all arrive.
std::vector<double> MinimalBroadcastCost(int conns, int lines, int rounds) {
    const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(SOMAXCONN);
    Fleet readers;
    std::vector<int> served;
    for (int i = 0; i < conns; ++i) {
        const int fd = Connect(l.port, PeerAddress(i));
        const int s = ::accept(l.fd, nullptr, nullptr);
        if (fd < 0 || s < 0) {
            std::printf("  the minimal server's connection %d failed: %s\n", i, std::strerror(errno));
            break;
        }
        readers.Add(fd, Fleet::kIdleGroup);
        served.push_back(s);
    }
    readers.Start();
    std::string piece;
    for (int k = 0; k < lines; ++k) piece += "REJE ORDER=\"" + std::to_string(k + 1) + "\"\r\n";
    int go[2], done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0)
        return {};
    const pid_t sender = ::fork();
    if (sender == 0) {
        PinTo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
        char b = 0;
        while (::read(go[0], &b, 1) == 1) {
            const auto t0 = Clock::now();
            for (int second = 0; second < kIdleWindowSeconds; ++second) {
                std::this_thread::sleep_until(t0 + std::chrono::seconds(second));
                for (int s : served) ::send(s, piece.data(), piece.size(), MSG_NOSIGNAL);
            }
            std::this_thread::sleep_until(t0 + std::chrono::seconds(kIdleWindowSeconds));
            if (::write(done[1], &b, 1) != 1)
                break;
        }
        ::_exit(0);
    }
    const fs::path stat = fs::path("/proc/" + std::to_string(sender)) / "stat";
    const long hz = ::sysconf(_SC_CLK_TCK);
    std::vector<double> pct;
    bool whole = static_cast<int>(served.size()) == conns;
    for (int r = 0; r < rounds && whole; ++r) {
        const long received0 = readers.Withdrawals();
        const long before = Ticks(stat);
        const auto t0 = Clock::now();
        char b = 1;
        if (::write(go[1], &b, 1) != 1 || ::read(done[0], &b, 1) != 1)
            whole = false;
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        pct.push_back(100.0 * static_cast<double>(Ticks(stat) - before) / static_cast<double>(hz) / secs);
        // The last second's lines may still be on their way.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long received = readers.Withdrawals() - received0;
        if (received < static_cast<long>(conns) * lines * kIdleWindowSeconds) {
            std::printf("  the minimal server's lines: %ld arrived\n", received);
            whole = false;
        }
    }
    ::close(go[1]);
    ::kill(sender, SIGKILL);
    ::waitpid(sender, nullptr, 0);
    ::close(go[0]);
    ::close(done[0]);
    ::close(done[1]);
    whole = whole && readers.Closed(Fleet::kIdleGroup) == 0;
    for (int s : served) ::close(s);
    ::close(l.fd);
    return whole ? pct : std::vector<double>{};
}

struct Office {
    int idle = 0;
    fs::path dir;
    std::unique_ptr<test::TestDatabase> database;
    pid_t pid = -1;
    int port = 0;
    std::vector<int> probes;
    int refusedLogins = 0;
    std::string firstRefusal;
    long onlineInDatabase = 0;
    double loginAllSeconds = 0;
    std::unique_ptr<EchoServer> echo;
    std::unique_ptr<Fleet> fleet;
    // The two sides of the round trips, each played by a thread of its own.
    std::unique_ptr<Fleet> active;
    std::unique_ptr<Fleet> echoFleet;
    // Drivers who have never logged in, for the fresh logins: the next one, and the end.
    int nextFresh = 0, freshEnd = 0;
    int freshAddresses = 0;

    Office(const std::string& program, int drivers, int fresh) : idle(drivers) {
        bench::RaiseOpenFileLimit();
        const int all = idle + kActive + kProbes;
        nextFresh = all + 1;
        freshEnd = nextFresh + fresh;

        dir = fs::temp_directory_path() / ("mobgate-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
        {
            auto c = database->connect();
            db::Transaction tx(*c);
            // One more: the driver whose login tells that the server is up.
            for (int i = 0; i < freshEnd; ++i) {
                std::string n = std::to_string(i);
                c->exec(
                    "INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?)",
                    {db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n), db::Value(db::Now())});
            }
            tx.commit();
        }

        port = test::FreeLoopbackPort();
        fs::copy_file(program, dir / "k_mobgate", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "k_mobgate.ini")
            << "[ADOServer]\nADOProvider=SQLite\nADOServer=" << database->def().dataSource
            << "\nSaveQueueCount=2\nUpdateDriversTimeInterval=" << kRefreshSeconds
            << "\n[MAIN]\nPort=" << port
            << "\nAdvancedLog=" << (std::getenv("DORVIK_BENCH_LOG") ? std::getenv("DORVIK_BENCH_LOG") : "0")
            << "\nlocale=C\nNOOPINTERVAL=" << kKeepAliveSeconds << "\nNOOPINTERVALCOUNT=3\n";
        pid = ::fork();
        if (pid == 0) {
            PinTo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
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
                ReadReply(fd, "+OK");
                SendAll(fd, AuthLine(all));
                bool ok = ReadReply(fd, "AUTH") == kAuthOk;
                ::close(fd);
                if (ok)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        fleet = std::make_unique<Fleet>();
        active = std::make_unique<Fleet>();
        auto login = [&](int i) {
            int fd = Connect(port, PeerAddress(i));
            if (fd < 0) {
                ++refusedLogins;
                return -1;
            }
            const std::string greeting = ReadReply(fd, "+OK");
            SendAll(fd, AuthLine(i));
            const std::string reply = ReadReply(fd, "AUTH");
            if (greeting != kGreeting || reply != kAuthOk) {
                if (refusedLogins++ == 0)
                    firstRefusal = "d" + std::to_string(i) + ": " + greeting + reply;
            }
            return fd;
        };
        const auto t0 = Clock::now();
        for (int i = 0; i < idle; ++i) {
            int fd = login(i);
            if (fd >= 0)
                fleet->Add(fd, Fleet::kIdleGroup);
        }
        for (int i = idle; i < idle + kActive; ++i) {
            int fd = login(i);
            if (fd >= 0)
                active->Add(fd, Fleet::kMobgateActive);
        }
        for (int i = idle + kActive; i < all; ++i) probes.push_back(login(i));
        loginAllSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

        echo = std::make_unique<EchoServer>(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
        echoFleet = std::make_unique<Fleet>();
        for (int i = 0; i < kActive; ++i) echoFleet->Add(Connect(echo->port()), Fleet::kEchoActive);
        fleet->Start();
        active->Start();
        echoFleet->Start();

        // The online marks are queued writes: wait until they are all in (minutes on a busy
        // machine).
        auto c = database->connect();
        for (int i = 0; i < 3000; ++i) {
            auto rs = c->query(
                "SELECT COUNT(*) FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver "
                "WHERE P.isOnline = 1 AND D.FA LIKE 'Bench%' AND D.JLogin <> ?",
                {db::Value("d" + std::to_string(all))});
            onlineInDatabase = rs.empty() ? 0 : rs.row(0).at(0).asInt();
            if (onlineInDatabase >= all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Office() {
        fleet.reset();
        active.reset();
        echoFleet.reset();
        echo.reset();
        for (int fd : probes) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!std::getenv("DORVIK_BENCH_LOG"))
            fs::remove_all(dir);
    }

    std::string NotReady() const {
        if (refusedLogins > 0)
            return "logins refused: " + std::to_string(refusedLogins) + ", first " + firstRefusal;
        if (onlineInDatabase < idle + kActive + kProbes)
            return "online in the database: " + std::to_string(onlineInDatabase);
        return "";
    }

    // A driver's application starting: a new connection from an address no connection
    // came from before, the greeting, the AUTH of a driver who is not online. Microseconds
    // of each, and of its two halves (to the greeting, the AUTH's round trip); empty on a
    // refusal or when no driver is left who never logged in.
    std::vector<double> FreshLogins(int count, std::string& error, std::vector<double>& greetings,
                                    std::vector<double>& auths) {
        std::vector<double> micros;
        for (int n = 0; n < count; ++n) {
            if (nextFresh >= freshEnd) {
                error = "no driver left who never logged in";
                return {};
            }
            const int i = nextFresh++;
            auto t0 = Clock::now();
            int fd = Connect(port, PeerAddress(i));
            const std::string greeting = ReadReply(fd, "+OK");
            const auto t1 = Clock::now();
            SendAll(fd, AuthLine(i));
            const std::string reply = ReadReply(fd, "AUTH");
            const auto t2 = Clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
            greetings.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            auths.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            ::close(fd);
            if (greeting != kGreeting || reply != kAuthOk) {
                error = "login refused: " + greeting + reply;
                return {};
            }
        }
        return micros;
    }
    // The reference: a connect from an address of its own and one line's round trip on the
    // echo server.
    std::vector<double> EchoConnects(int count) {
        std::vector<double> micros;
        const std::string line = AuthLine(1);
        for (int n = 0; n < count; ++n) {
            auto t0 = Clock::now();
            int fd = Connect(echo->port(), PeerAddress(freshEnd + 1 + freshAddresses++));
            SendAll(fd, line);
            const std::string back = bench::ReadLine(fd);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            ::close(fd);
            if (back != line)
                return {};
        }
        return micros;
    }

    // Percent of one core the whole process used over a window; the keep-alives answered
    // in it (every driver answers one round).
    double IdleCost(long& keepAlives) {
        const long hz = ::sysconf(_SC_CLK_TCK);
        const long keepAlives0 = fleet->KeepAlivesAnswered();
        const long before = Ticks(fs::path("/proc/" + std::to_string(pid)) / "stat");
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleWindowSeconds));
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        const long after = Ticks(fs::path("/proc/" + std::to_string(pid)) / "stat");
        keepAlives = fleet->KeepAlivesAnswered() - keepAlives0;
        return 100.0 * static_cast<double>(after - before) / static_cast<double>(hz) / secs;
    }
};

}  // namespace

int main() {
    const char* given = std::getenv("DORVIK_BENCH_PROGRAM");
    const std::string program = given && *given ? given : K_MOBGATE_PATH;
    const int drivers = EnvInt("DORVIK_BENCH_DRIVERS", 10000);
    const int rounds = std::max(1, EnvInt("DORVIK_BENCH_ROUNDS", 3));
    const int loginsPerRound = std::max(1, EnvInt("DORVIK_BENCH_LOGINS", 1000));
    ::signal(SIGPIPE, SIG_IGN);
    if (const int lines = EnvInt("DORVIK_BENCH_MINIMAL_ONLY", 0); lines > 0) {
        bench::RaiseOpenFileLimit();
        const auto pct = MinimalBroadcastCost(drivers, lines, rounds);
        std::printf("minimal server, %d connections, %d lines a second each: %s %% of a core\n", drivers,
                    lines, Spread(pct).c_str());
        return 0;
    }
    auto office = std::make_unique<Office>(program, drivers, rounds * loginsPerRound);
    Office& o = *office;
    std::printf("%s: %d drivers idle, %d active, %d probes; all logged in within %.1f s\n", program.c_str(),
                drivers, kActive, kProbes, o.loginAllSeconds);
    if (const std::string why = o.NotReady(); !why.empty()) {
        std::printf("NOT READY: %s\n", why.c_str());
        return 1;
    }
    std::printf("%-46s %28s %28s\n", "figure (min / median / max of rounds)", "k_mobgate", "echo server");

    // Fresh logins while the demo's orders cycle through the distribution.
    std::vector<double> p50, p99, echo50, echo99, greeting99, auth99;
    for (int r = 0; r < rounds; ++r) {
        std::string error;
        std::vector<double> greetings, auths;
        const auto mine = o.FreshLogins(loginsPerRound, error, greetings, auths);
        if (!error.empty()) {
            std::printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        const auto ref = o.EchoConnects(loginsPerRound);
        if (ref.empty()) {
            std::printf("FAILED: the echo server did not echo\n");
            return 1;
        }
        p50.push_back(Quantile(mine, 0.5) / 1000);
        p99.push_back(Quantile(mine, 0.99) / 1000);
        echo50.push_back(Quantile(ref, 0.5) / 1000);
        echo99.push_back(Quantile(ref, 0.99) / 1000);
        greeting99.push_back(Quantile(greetings, 0.99) / 1000);
        auth99.push_back(Quantile(auths, 0.99) / 1000);
    }
    std::printf("%-46s %28s %28s\n", "fresh login p50, ms", Spread(p50, "%.3f").c_str(),
                Spread(echo50, "%.3f").c_str());
    std::printf("%-46s %28s %28s\n", "fresh login p99, ms (goal < 5)", Spread(p99, "%.3f").c_str(),
                Spread(echo99, "%.3f").c_str());
    std::printf("%-46s %28s\n", "  p99 of the connect to the greeting, ms",
                Spread(greeting99, "%.3f").c_str());
    std::printf("%-46s %28s\n", "  p99 of the AUTH to its answer, ms", Spread(auth99, "%.3f").c_str());

    double linesPerDriver = 0;
    auto idleRounds = [&](const char* what, bool cyclingOrders) {
        std::vector<double> pct;
        long least = 0;
        const long withdrawals0 = o.fleet->Withdrawals() + o.active->Withdrawals();
        for (int r = 0; r < rounds; ++r) {
            long keepAlives = 0;
            pct.push_back(o.IdleCost(keepAlives));
            least = r == 0 ? keepAlives : std::min(least, keepAlives);
        }
        const double perSecond =
            static_cast<double>(o.fleet->Withdrawals() + o.active->Withdrawals() - withdrawals0) /
            (static_cast<double>(rounds) * kIdleWindowSeconds);
        if (linesPerDriver == 0)
            linesPerDriver = perSecond / (o.idle + kActive);
        char label[96];
        // With orders cycling most of the cost is the withdrawals' sends themselves: the goal
        // is then the ratio to the minimal server below.
        std::snprintf(label, sizeof label, "idle %% of a core, %s (goal %s)", what,
                      cyclingOrders ? "below" : "< 5");
        std::printf("%-46s %28s %28s\n", label, Spread(pct).c_str(), "");
        std::printf("%-46s %28.0f %28s\n", "  withdrawal lines received per second", perSecond, "");
        if (least < o.idle)
            std::printf("  FAILED: a window without a keep-alive round to every driver (%ld)\n", least);
        if (o.fleet->Closed(Fleet::kIdleGroup) > 0)
            std::printf("  FAILED: %ld idle drivers dropped\n", o.fleet->Closed(Fleet::kIdleGroup));
        return pct;
    };
    const std::vector<double> cycling = idleRounds("orders cycling", true);

    std::vector<double> ratios, server, echo;
    for (int r = 0; r < rounds; ++r) {
        const double s = o.active->RoundTripsPerSecond(Fleet::kMobgateActive, kRoundTripSeconds);
        const double e = o.echoFleet->RoundTripsPerSecond(Fleet::kEchoActive, kRoundTripSeconds);
        server.push_back(s);
        echo.push_back(e);
        ratios.push_back(e > 0 ? s / e : 0);
    }
    std::printf("%-46s %28s %28s\n", "NOOP round trips per s, 100 active", Spread(server, "%.0f").c_str(),
                Spread(echo, "%.0f").c_str());
    std::printf("%-46s %28s %28s\n", "NOOP ratio to the echo server (goal >= 0.8)", Spread(ratios).c_str(),
                Quantile(ratios, 0.5) >= 0.8 ? "met" : "NOT MET");
    if (o.active->Closed(Fleet::kMobgateActive) > 0)
        std::printf("  FAILED: active drivers dropped\n");
    if (o.active->WrongAnswers() > 0 || o.echoFleet->WrongAnswers() > 0)
        std::printf("  FAILED: %ld NOOP answers carried another number\n",
                    o.active->WrongAnswers() + o.echoFleet->WrongAnswers());

    // The orders leave the distribution: nothing is withdrawn any more.
    {
        auto c = o.database->connect();
        c->exec("DELETE FROM base");
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    idleRounds("no orders", false);

    // The same withdrawal lines from a minimal server, after the drivers' server is gone
    // (its connections and ours would not fit the open-file limit together). Where the
    // limit leaves fewer connections than drivers, the cost is scaled to the drivers.
    office.reset();
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const int conns = std::min(drivers, static_cast<int>((files.rlim_cur - 100) / 2));
    const int lines = std::max(1, static_cast<int>(linesPerDriver + 0.5));
    std::vector<double> minimal = MinimalBroadcastCost(conns, lines, rounds);
    if (minimal.empty()) {
        std::printf("FAILED: the minimal server's lines did not all arrive\n");
        return 1;
    }
    for (double& v : minimal) v *= static_cast<double>(drivers) / conns;
    char label[96];
    std::snprintf(label, sizeof label, "the same %d-line sends, minimal server", lines);
    std::printf("%-46s %28s %28s\n", label, "", Spread(minimal).c_str());
    if (conns < drivers)
        std::printf("  (measured on %d connections, scaled to %d)\n", conns, drivers);
    // Round r of the server beside round r of the minimal server.
    std::vector<double> idleRatio;
    for (std::size_t r = 0; r < cycling.size() && r < minimal.size(); ++r)
        if (minimal[r] > 0)
            idleRatio.push_back(cycling[r] / minimal[r]);
    std::printf("%-46s %28s %28s\n", "idle cost ratio to the minimal server (goal <= 1.2)",
                Spread(idleRatio).c_str(), Quantile(idleRatio, 0.5) <= 1.2 ? "met" : "NOT MET");
    return 0;
}
