// The drivers' server with a fleet logged in (10,000 drivers, or DORVIK_BENCH_DRIVERS), run
// as a child process on loopback against the demo office's SQLite database, whose orders
// cycle through the distribution (each withdrawal tells every free driver); the benchmark
// is the drivers. Every figure is measured in rounds (three, or DORVIK_BENCH_ROUNDS) and
// printed as min / median / max beside its reference measured in the same rounds:
//
// - fresh logins p50 and p99 while the orders cycle: a new connection from a loopback
//   address of its own, the greeting and the AUTH of a driver who is not online, beside a
//   minimal epoll echo server's fresh connection from an address of its own, its greeting
//   and one line answered, which is what a login asks of a server (goal: p99 under 5 ms and
//   at most 1.2 times the echo server's), each round in slices taken in turn with the echo
//   server's, and apart the p99 of each half: the connect to the greeting, the AUTH to its
//   answer;
// - the whole process's CPU over windows that hold a keep-alive round every driver
//   answers, with the orders in distribution and again after they are gone;
// - NOOP round trips of the 100 active drivers that stand last in the drivers list,
//   against the echo server with as many clients, each side played by a thread of its own
//   that reads nothing else (the idle fleet's withdrawals have a reader of their own), the
//   echo server pinned where the server is, each round timed in half-second slices taken in
//   turn with the echo server's so that a swing of the machine falls on both; every answer's
//   number is checked (goal: at least 0.9 of the echo server's rate in every round);
// - beside the idle cost while orders cycle, what a minimal server pays for the same
//   withdrawal lines (the ones the fleet was sent, as many a second) sent once a second to
//   as many connections, its whole process charged as the server's is (the kernel's share
//   of a loopback send is most of it). Its connections are read as the server's were: as
//   many, by two readers (the idle fleet and the active drivers). The two servers run side
//   by side and each round measures both over the same window, so that a swing of the
//   machine falls on both alike; goal: the server's cost at most 1.2 times the minimal
//   server's in every round.
//
// The round trips' and the idle cost's goals hold in every round, the logins' by the median
// of the rounds; a goal missed is printed NOT MET. The machine's load is printed before and
// after the run beside the CPUs' loop times.
//
// DORVIK_BENCH_SERVER_CPUS pins the server, the echo server and the minimal server (e.g.
// "4-5"); pin the benchmark itself (the drivers) with taskset on other cores. On a virtual
// machine whose CPUs run at different speeds (one of two may take 2.7 times as long for the
// same loop, and which one changes within minutes), one CPU ("4") puts each side and its
// reference on the same one. The run ends with what one loop took on each CPU of both sides
// before and after it, and says UNEVEN when the slowest of a side took more than 1.25 times
// its fastest: the ratios of such a run compare the CPUs as much as the servers.
//
// DORVIK_BENCH_LOG=1 runs the server with that log level and keeps its folder (and log);
// DORVIK_BENCH_MINIMAL_ONLY=<lines> measures only the minimal server; DORVIK_BENCH_LOGINS
// sets the fresh logins timed per round (1,000: the p99 of 200 is their second worst, one
// stall of the machine's alone); DORVIK_BENCH_LOGINS_ONLY=1 stops after the fresh logins'
// figures, for comparing two builds' logins in turn.
//
// Every login reply is checked, and the database is asked how many are online.
//
//   DORVIK_BENCH_SERVER_CPUS=4-5 taskset -c 6-7 build/bin/mobgate_idle_login_bench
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
#include <cmath>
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
#include "database/procedures/codes/ZakazPlace.h"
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
constexpr int kRateSeconds = 5;         // the withdrawals' rate, before the minimal server starts
// Each side's NOOP round trips are timed 3 s a round, in slices taken in turn with the
// other side's.
constexpr int kRoundTripSlices = 6;
constexpr std::chrono::milliseconds kRoundTripSlice{500};
// Each round's fresh logins are taken in as many slices, in turn with the echo server's.
constexpr int kLoginSlices = 10;
// Goals.
constexpr double kLoginP99Ms = 5;
constexpr double kLoginRatio = 1.2;
constexpr double kNoopRatio = 0.9;
constexpr double kIdleRatio = 1.2;
// Withdrawal lines of one driver kept as the sample the minimal server sends.
constexpr std::size_t kSampleLines = 2000;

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
    // Round trips completed by `group` over `window`, every member pinging at once; each
    // answer must carry the number its question did. Adds the count and the seconds it took.
    void RoundTrips(Group group, std::chrono::milliseconds window, long& done, double& seconds) {
        roundTrips_ = 0;
        pinging_ = group;
        auto t0 = Clock::now();
        for (auto& [fd, c] : conns_) {
            if (c.group != group)
                continue;
            c.expect = ++asked_;
            SendAll(fd, "NOOP K=\"" + std::to_string(c.expect) + "\"\r\n");
        }
        std::this_thread::sleep_for(window);
        done += roundTrips_;
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        pinging_ = -1;
        // Let the last answers in flight arrive before the next measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    long KeepAlivesAnswered() const { return keepAlives_; }
    long WrongAnswers() const { return wrong_; }
    long Withdrawals() const { return withdrawals_; }
    // The withdrawal lines one driver was sent, in their order (the first driver sent any).
    std::vector<std::string> Sample() {
        std::lock_guard<std::mutex> g(sampleLock_);
        return sample_;
    }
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
            if (sampleFd_ < 0)
                sampleFd_ = fd;
            if (fd == sampleFd_) {
                std::lock_guard<std::mutex> g(sampleLock_);
                if (sample_.size() < kSampleLines)
                    sample_.emplace_back(line);
            }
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
    int sampleFd_ = -1;  // reader thread only
    std::mutex sampleLock_;
    std::vector<std::string> sample_;
};

// The reference for the idle cost while orders cycle: a minimal server that sends each of
// its loopback connections, once a second in one send, as many of the same withdrawal lines
// as the drivers' server sent each driver, which is the least the drivers' server can do
// for the same drivers. Its connections are as many as the server's fleet and are read as
// that fleet was: the idle ones by one reader, the active ones by another. The sender is a
// process of its own, pinned where the server is, holding the server's ends (so that the
// drivers' ends alone share the readers' descriptors, as they did with the server) and
// charged its whole CPU as the server is.
class MinimalServer {
  public:
    MinimalServer(int idle, int active, std::vector<std::string> sample)
        : conns_(idle + active), sample_(std::move(sample)) {
        if (sample_.empty()) {
            Say("  no withdrawal reached the server's fleet: nothing for the minimal server to send\n");
            return;
        }
        const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(SOMAXCONN);
        int ready[2];
        if (l.fd < 0 || ::pipe(go_) != 0 || ::pipe(done_) != 0 || ::pipe(ready) != 0)
            return;
        sender_ = ::fork();
        if (sender_ == 0)
            Send(l.fd, ready[1]);
        ::close(l.fd);
        bool whole = true;
        for (int i = 0; i < conns_; ++i) {
            const int fd = Connect(l.port, PeerAddress(i));
            if (fd < 0) {
                Say("  the minimal server's connection " + std::to_string(i) +
                    " failed: " + std::strerror(errno) + "\n");
                whole = false;
                break;
            }
            if (i < idle)
                idleReaders_.Add(fd, Fleet::kIdleGroup);
            else
                activeReaders_.Add(fd, Fleet::kMobgateActive);
        }
        char b = 0;
        if (whole && (::read(ready[0], &b, 1) != 1 || b != 1)) {
            Say("  the minimal server did not take every connection\n");
            whole = false;
        }
        ::close(ready[0]);
        ::close(ready[1]);
        idleReaders_.Start();
        activeReaders_.Start();
        whole_ = whole;
    }
    ~MinimalServer() {
        if (sender_ <= 0)
            return;
        ::close(go_[1]);
        ::kill(sender_, SIGKILL);
        ::waitpid(sender_, nullptr, 0);
        for (int fd : {go_[0], done_[0], done_[1]}) ::close(fd);
    }
    bool Whole() const { return whole_; }

    // One window's percent of a core, sending `perDriverPerSecond` lines a second to each
    // connection; negative when a reader was dropped or the window's lines did not all arrive.
    double Window(double perDriverPerSecond) {
        if (!whole_)
            return -1;
        // As many as Pieces spreads over the window.
        const long linesPerWindow = std::lround(perDriverPerSecond * kIdleWindowSeconds);
        const fs::path stat = fs::path("/proc/" + std::to_string(sender_)) / "stat";
        const long hz = ::sysconf(_SC_CLK_TCK);
        const long received0 = idleReaders_.Withdrawals() + activeReaders_.Withdrawals();
        const long before = Ticks(stat);
        const auto t0 = Clock::now();
        char b = 1;
        if (::write(go_[1], &perDriverPerSecond, sizeof perDriverPerSecond) != sizeof perDriverPerSecond ||
            ::read(done_[0], &b, 1) != 1)
            return whole_ = false, -1;
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        const double pct = 100.0 * static_cast<double>(Ticks(stat) - before) / static_cast<double>(hz) / secs;
        // The last second's lines may still be on their way.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long received = idleReaders_.Withdrawals() + activeReaders_.Withdrawals() - received0;
        const long expected = static_cast<long>(conns_) * linesPerWindow;
        if (received < expected) {
            Say("  the minimal server's lines: " + std::to_string(received) + " arrived of " +
                std::to_string(expected) + "\n");
            return whole_ = false, -1;
        }
        const long dropped =
            idleReaders_.Closed(Fleet::kIdleGroup) + activeReaders_.Closed(Fleet::kMobgateActive);
        if (dropped > 0) {
            Say("  the minimal server's readers lost " + std::to_string(dropped) + " connections\n");
            return whole_ = false, -1;
        }
        return pct;
    }

  private:
    // What goes wrong is printed at once: the process this runs in may share the output.
    static void Say(const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    // A window's lines of each second, spread as the server's were (a second holds a whole
    // number).
    std::vector<std::string> Pieces(double perDriverPerSecond) const {
        std::vector<std::string> pieces(kIdleWindowSeconds);
        long lines = 0;
        for (int second = 0; second < kIdleWindowSeconds; ++second) {
            const long upTo = std::lround(perDriverPerSecond * (second + 1));
            for (; lines < upTo; ++lines)
                pieces[static_cast<std::size_t>(second)] +=
                    sample_[static_cast<std::size_t>(lines) % sample_.size()] + "\r\n";
        }
        return pieces;
    }
    // The sender process: takes every connection, then sends a window's lines at the rate
    // each "go" gives.
    [[noreturn]] void Send(int listener, int ready) {
        PinTo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
        std::vector<int> served;
        while (static_cast<int>(served.size()) < conns_) {
            const int s = ::accept(listener, nullptr, nullptr);
            if (s < 0)
                break;
            served.push_back(s);
        }
        char b = static_cast<int>(served.size()) == conns_ ? 1 : 0;
        if (::write(ready, &b, 1) != 1 || b == 0)
            ::_exit(1);
        double perDriverPerSecond = 0;
        while (::read(go_[0], &perDriverPerSecond, sizeof perDriverPerSecond) == sizeof perDriverPerSecond) {
            const std::vector<std::string> pieces = Pieces(perDriverPerSecond);
            const auto t0 = Clock::now();
            for (int second = 0; second < kIdleWindowSeconds; ++second) {
                std::this_thread::sleep_until(t0 + std::chrono::seconds(second));
                const std::string& piece = pieces[static_cast<std::size_t>(second)];
                if (!piece.empty())
                    for (int s : served) ::send(s, piece.data(), piece.size(), MSG_NOSIGNAL);
            }
            std::this_thread::sleep_until(t0 + std::chrono::seconds(kIdleWindowSeconds));
            if (::write(done_[1], &b, 1) != 1)
                break;
        }
        ::_exit(0);
    }

    const int conns_;
    const std::vector<std::string> sample_;
    pid_t sender_ = -1;
    int go_[2] = {-1, -1}, done_[2] = {-1, -1};
    bool whole_ = false;
    Fleet idleReaders_, activeReaders_;
};

// The minimal server kept in a process forked before the office starts any thread: its
// readers' descriptors are that process's own, so its connections and the drivers' server's
// fit the open-file limit together and both servers are measured over the same windows. The
// machine's swings, seconds long and a fifth of a server's cost either way, then fall on
// both alike rather than on one server measured minutes after the other.
class MinimalSide {
  public:
    MinimalSide() {
        int commands[2], answers[2];
        // Not inherited by the drivers' server the office starts: the helper ends when this
        // side closes its end.
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        helper_ = ::fork();
        if (helper_ == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            Serve(commands[0], answers[1]);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
    }
    ~MinimalSide() {
        if (helper_ <= 0)
            return;
        ::close(commands_);
        ::close(answers_);
        ::waitpid(helper_, nullptr, 0);
    }

    // The minimal server up with as many connections as the fleet, to send `sample`'s lines.
    bool Start(int idle, int active, const std::vector<std::string>& sample) {
        std::string setup = std::to_string(idle) + "\n" + std::to_string(active) + "\n";
        for (const std::string& line : sample) setup += line + "\n";
        const std::uint64_t size = setup.size();
        double answer = -1;
        return Put(&size, sizeof size) && Put(setup.data(), setup.size()) && Get(answer) && answer == 0;
    }
    // A window at that many lines a second to each connection begins; its end gives its
    // percent of a core, negative on a failure, which the helper printed.
    bool BeginWindow(double perDriverPerSecond) {
        const std::uint64_t window = 0;
        return Put(&window, sizeof window) && Put(&perDriverPerSecond, sizeof perDriverPerSecond);
    }
    double EndWindow() {
        double pct = -1;
        return Get(pct) ? pct : -1;
    }

  private:
    bool Put(const void* data, std::size_t size) {
        return helper_ > 0 && ::write(commands_, data, size) == static_cast<ssize_t>(size);
    }
    bool Get(double& value) {
        return helper_ > 0 && ::read(answers_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    static bool ReadAll(int fd, void* data, std::size_t size) {
        auto* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t got = ::read(fd, at, size);
            if (got <= 0)
                return false;
            at += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    // The helper: a setup (its size, then the counts and the sample a line each), then a
    // window for each empty command and the rate after it, until the benchmark closes the pipe.
    [[noreturn]] static void Serve(int commands, int answers) {
        bench::RaiseOpenFileLimit();
        std::unique_ptr<MinimalServer> server;
        std::uint64_t size = 0;
        while (ReadAll(commands, &size, sizeof size)) {
            double answer = -1;
            if (size > 0) {
                std::string setup(size, '\0');
                if (!ReadAll(commands, setup.data(), size))
                    break;
                std::istringstream in(setup);
                int idle = 0, active = 0;
                in >> idle >> active;
                in.ignore();
                std::vector<std::string> sample;
                for (std::string line; std::getline(in, line);) sample.push_back(line);
                server.reset();
                server = std::make_unique<MinimalServer>(idle, active, std::move(sample));
                answer = server->Whole() ? 0 : -1;
            } else {
                double perDriverPerSecond = 0;
                if (!ReadAll(commands, &perDriverPerSecond, sizeof perDriverPerSecond))
                    break;
                if (server)
                    answer = server->Window(perDriverPerSecond);
            }
            if (::write(answers, &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer))
                break;
        }
        server.reset();
        std::fflush(stdout);
        ::_exit(0);
    }

    pid_t helper_ = -1;
    int commands_ = -1, answers_ = -1;
};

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
            // The demo's orders wait out each circle ten minutes longer: while an order waits,
            // every tick offers it again and withdraws it from every free driver, and the demo's
            // own circles end within the first windows, after which nothing would cycle.
            c->exec("UPDATE ZakazTypeJava SET JNewWaitTime = JNewWaitTime + 600");
            // The demo's pre-orders due today join the search at their time of day, so a run
            // before ten in the morning would cycle two orders where one after eleven cycles four:
            // they are due an hour ago, so every run measures the afternoon's load.
            const std::int64_t now = db::Now().secs;
            c->exec(
                "UPDATE base SET PREDV = ?, PREDV_DATETIME = ? WHERE ZAKAZPLACE = ? AND isPredv = 1 AND "
                "PREDV < ?",
                {db::Value(db::DateTime{now - 3600}), db::Value(db::DateTime{now - 2400}),
                 db::Value(static_cast<int>(proc::ZakazPlace::OnTimer)),
                 db::Value(db::DateTime{now + 86400})});
            // No passengers' port: the demo's fixed one may be another program's on this machine.
            c->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = 0");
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

        echo = std::make_unique<EchoServer>(std::getenv("DORVIK_BENCH_SERVER_CPUS"), kGreeting);
        echoFleet = std::make_unique<Fleet>();
        for (int i = 0; i < kActive; ++i) echoFleet->Add(Connect(echo->port()), Fleet::kEchoActive);
        fleet->Start();
        active->Start();
        echoFleet->Start();

        // The online marks are queued writes: wait until they are all in (minutes on a busy
        // machine, and at 19,000 drivers more than five: ten at most). Asked twice a second:
        // each count reads the whole fleet beside the server's writes.
        auto c = database->connect();
        for (int i = 0; i < 1200; ++i) {
            auto rs = c->query(
                "SELECT COUNT(*) FROM DriversPlace P JOIN DRIVERS D ON D.UniKey = P.Driver "
                "WHERE P.isOnline = 1 AND D.FA LIKE 'Bench%' AND D.JLogin <> ?",
                {db::Value("d" + std::to_string(all))});
            onlineInDatabase = rs.empty() ? 0 : rs.row(0).at(0).asInt();
            if (onlineInDatabase >= all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
    // The reference, what a login asks of a server: a connect from an address of its own,
    // the echo server's greeting, and one line answered.
    std::vector<double> EchoConnects(int count) {
        std::vector<double> micros;
        const std::string line = AuthLine(1);
        for (int n = 0; n < count; ++n) {
            auto t0 = Clock::now();
            int fd = Connect(echo->port(), PeerAddress(freshEnd + 1 + freshAddresses++));
            const std::string greeting = bench::ReadLine(fd);
            SendAll(fd, line);
            const std::string back = bench::ReadLine(fd);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            ::close(fd);
            if (greeting != kGreeting || back != line)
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

// Each round's NOOP round trips a second of the server and of the echo server, and their
// ratio. A round is slices of both in turn, the order swapped every other pair (server,
// echo, echo, server, ...): the machine's swings, which last seconds, fall on both sides
// alike rather than on one side's whole round.
std::vector<double> NoopRounds(Office& o, int rounds, std::vector<double>& server,
                               std::vector<double>& echo) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        long serverDone = 0, echoDone = 0;
        double serverSeconds = 0, echoSeconds = 0;
        for (int slice = 0; slice < kRoundTripSlices; ++slice) {
            const bool serverFirst = slice % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == serverFirst)
                    o.active->RoundTrips(Fleet::kMobgateActive, kRoundTripSlice, serverDone, serverSeconds);
                else
                    o.echoFleet->RoundTrips(Fleet::kEchoActive, kRoundTripSlice, echoDone, echoSeconds);
            }
        }
        server.push_back(static_cast<double>(serverDone) / serverSeconds);
        echo.push_back(static_cast<double>(echoDone) / echoSeconds);
        ratios.push_back(echo.back() > 0 ? server.back() / echo.back() : 0);
    }
    return ratios;
}

// A goal's verdict by the median of the rounds.
const char* Verdict(const std::vector<double>& rounds, bool met) {
    return rounds.empty() ? "NOT MET (no figure)" : met ? "met" : "NOT MET";
}

void Row(const char* label, const std::string& server, const std::string& reference,
         const char* verdict = "") {
    std::printf("%-52s %26s %26s  %s\n", label, server.c_str(), reference.c_str(), verdict);
}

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
        MinimalServer minimal(drivers, kActive, {"REJE ORDER=\"1\""});
        std::vector<double> pct;
        for (int r = 0; r < rounds && minimal.Whole(); ++r)
            if (const double p = minimal.Window(lines); p >= 0)
                pct.push_back(p);
        std::printf("minimal server, %d connections, %d lines a second each: %s %% of a core\n",
                    drivers + kActive, lines, Spread(pct).c_str());
        return 0;
    }
    // The CPUs' speeds before and after the run: the servers' and the drivers'.
    const char* serverList = std::getenv("DORVIK_BENCH_SERVER_CPUS");
    const bench::CpuSpeeds speeds(
        serverList && *serverList ? bench::CpuList(serverList) : bench::AllowedCpus(), bench::AllowedCpus());
    // Before the office starts a thread (the loops' threads above are joined).
    auto minimalSide = std::make_unique<MinimalSide>();
    auto office = std::make_unique<Office>(program, drivers, rounds * loginsPerRound);
    Office& o = *office;
    std::printf("%s: %d drivers idle, %d active, %d probes; all logged in within %.1f s\n", program.c_str(),
                drivers, kActive, kProbes, o.loginAllSeconds);
    if (const std::string why = o.NotReady(); !why.empty()) {
        std::printf("NOT READY: %s\n", why.c_str());
        return 1;
    }
    Row("figure (min / median / max of rounds)", "k_mobgate", "reference", "goal");

    // Fresh logins while the demo's orders cycle through the distribution.
    std::vector<double> p50, p99, echo50, echo99, greeting99, auth99, loginRatio;
    for (int r = 0; r < rounds; ++r) {
        std::string error;
        std::vector<double> mine, ref, greetings, auths;
        // In slices taken in turn with the echo server's, the order swapped every other pair,
        // as the round trips are: the server's own periodic work (its tick each second, a
        // status read every few) and the machine's swings fall on both sides alike, where a
        // side's whole round could catch them or miss them.
        for (int slice = 0; slice < kLoginSlices; ++slice) {
            const int count = loginsPerRound / kLoginSlices + (slice < loginsPerRound % kLoginSlices ? 1 : 0);
            const bool serverFirst = slice % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == serverFirst) {
                    const auto part = o.FreshLogins(count, error, greetings, auths);
                    if (!error.empty()) {
                        std::printf("FAILED: %s\n", error.c_str());
                        return 1;
                    }
                    mine.insert(mine.end(), part.begin(), part.end());
                } else {
                    const auto part = o.EchoConnects(count);
                    if (part.size() != static_cast<std::size_t>(count)) {
                        std::printf("FAILED: the echo server did not greet and echo\n");
                        return 1;
                    }
                    ref.insert(ref.end(), part.begin(), part.end());
                }
            }
        }
        p50.push_back(Quantile(mine, 0.5) / 1000);
        p99.push_back(Quantile(mine, 0.99) / 1000);
        echo50.push_back(Quantile(ref, 0.5) / 1000);
        echo99.push_back(Quantile(ref, 0.99) / 1000);
        greeting99.push_back(Quantile(greetings, 0.99) / 1000);
        auth99.push_back(Quantile(auths, 0.99) / 1000);
        // Round r of the server beside round r of the echo server.
        loginRatio.push_back(echo99.back() > 0 ? p99.back() / echo99.back() : 0);
    }
    Row("fresh login p50, ms (reference: echo server)", Spread(p50, "%.3f"), Spread(echo50, "%.3f"));
    Row("fresh login p99, ms (goal < 5)", Spread(p99, "%.3f"), Spread(echo99, "%.3f"),
        Verdict(p99, Quantile(p99, 0.5) < kLoginP99Ms));
    Row("fresh login p99 ratio to the echo server's (goal <= 1.2)", Spread(loginRatio), "",
        Verdict(loginRatio, Quantile(loginRatio, 0.5) <= kLoginRatio));
    Row("  p99 of the connect to the greeting, ms", Spread(greeting99, "%.3f"), "");
    Row("  p99 of the AUTH to its answer, ms", Spread(auth99, "%.3f"), "");
    if (EnvInt("DORVIK_BENCH_LOGINS_ONLY", 0) > 0)
        return 0;

    // With orders cycling the minimal server runs beside the drivers' server and each round
    // measures both over the same window: the minimal server sends the withdrawal lines one
    // driver got (the sample), as many a second as the fleet got in the window before.
    std::vector<double> minimal, minimalRates;
    auto idleRounds = [&](const char* what, bool cyclingOrders) {
        std::vector<double> pct;
        long least = 0, lines = 0;
        bool minimalUp = false;
        // Lines a driver gets a second, as the fleet got them in the window before (the first,
        // over a few seconds).
        double rate = 0;
        if (cyclingOrders) {
            // The first tick that withdraws may still be to come.
            for (int wait = 0; wait < 600 && o.fleet->Withdrawals() == 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long withdrawals0 = o.fleet->Withdrawals() + o.active->Withdrawals();
            std::this_thread::sleep_for(std::chrono::seconds(kRateSeconds));
            rate = static_cast<double>(o.fleet->Withdrawals() + o.active->Withdrawals() - withdrawals0) /
                   kRateSeconds / (o.idle + kActive);
            minimalUp = minimalSide->Start(o.idle, kActive, o.fleet->Sample());
            if (!minimalUp)
                std::printf("  the minimal server did not start\n");
            // A first window, not counted, warms its fresh connections up: the first data on
            // each costs the sender more (in a run without it, its first window cost as much at
            // 2.8 lines a second as the next ones did at 4).
            const long warming0 = o.fleet->Withdrawals() + o.active->Withdrawals();
            minimalUp = minimalUp && minimalSide->BeginWindow(rate) && minimalSide->EndWindow() >= 0;
            rate = static_cast<double>(o.fleet->Withdrawals() + o.active->Withdrawals() - warming0) /
                   kIdleWindowSeconds / (o.idle + kActive);
        }
        for (int r = 0; r < rounds; ++r) {
            if (minimalUp)
                minimalUp = minimalSide->BeginWindow(rate);
            long keepAlives = 0;
            const long withdrawals0 = o.fleet->Withdrawals() + o.active->Withdrawals();
            pct.push_back(o.IdleCost(keepAlives));
            const long got = o.fleet->Withdrawals() + o.active->Withdrawals() - withdrawals0;
            lines += got;
            least = r == 0 ? keepAlives : std::min(least, keepAlives);
            if (!cyclingOrders)
                continue;
            const double p = minimalUp ? minimalSide->EndWindow() : -1;
            minimalUp = p >= 0;
            if (minimalUp) {
                minimal.push_back(p);
                minimalRates.push_back(rate);
            }
            rate = static_cast<double>(got) / kIdleWindowSeconds / (o.idle + kActive);
        }
        const double perSecond =
            static_cast<double>(lines) / (static_cast<double>(rounds) * kIdleWindowSeconds);
        char label[96];
        // With orders cycling most of the cost is the withdrawals' sends themselves: the goal
        // is then the ratio to the minimal server below.
        std::snprintf(label, sizeof label, "idle %% of a core, %s%s", what,
                      cyclingOrders ? "" : " (goal < 5)");
        Row(label, Spread(pct), "", cyclingOrders ? "" : Verdict(pct, Quantile(pct, 0.5) < 5));
        char perSecondText[32];
        std::snprintf(perSecondText, sizeof perSecondText, "%.0f", perSecond);
        Row("  withdrawal lines received per second", perSecondText, "");
        if (least < o.idle)
            std::printf("  FAILED: a window without a keep-alive round to every driver (%ld)\n", least);
        if (o.fleet->Closed(Fleet::kIdleGroup) > 0)
            std::printf("  FAILED: %ld idle drivers dropped\n", o.fleet->Closed(Fleet::kIdleGroup));
        return pct;
    };
    const std::vector<double> cycling = idleRounds("orders cycling", true);
    minimalSide.reset();

    std::vector<double> server, echo;
    const std::vector<double> ratios = NoopRounds(o, rounds, server, echo);
    Row("NOOP round trips per s, 100 active (reference: echo)", Spread(server, "%.0f"), Spread(echo, "%.0f"));
    Row("NOOP ratio to the echo server (goal >= 0.9 every round)", Spread(ratios), "",
        bench::EveryRoundVerdict(ratios, [](double r) { return r >= kNoopRatio; }));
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

    office.reset();
    if (minimal.size() != cycling.size()) {
        std::printf("FAILED: the minimal server's lines did not all arrive\n");
        return 1;
    }
    char label[96];
    std::snprintf(label, sizeof label, "idle %%, orders cycling: minimal server, %s lines/s",
                  Spread(minimalRates, "%.2f").c_str());
    Row(label, Spread(cycling), Spread(minimal));
    // Round r of the server beside round r of the minimal server.
    std::vector<double> idleRatio;
    for (std::size_t r = 0; r < cycling.size() && r < minimal.size(); ++r)
        if (minimal[r] > 0)
            idleRatio.push_back(cycling[r] / minimal[r]);
    Row("idle cost ratio to the minimal server (goal <= 1.2 every round)", Spread(idleRatio), "",
        bench::EveryRoundVerdict(idleRatio, [](double r) { return r <= kIdleRatio; }));
    office.reset();
    minimalSide.reset();
    speeds.Report("", "the servers' / the drivers'", "a server and its reference");
    return 0;
}
