// The drivers' server with a thousand orders in distribution in one zone and a fleet of free
// drivers who never take one (10,000, or DORVIK_BENCH_DRIVERS): every order's offer
// iteration ends on every tick, and every withdrawal tells every free driver (REJE). The
// server runs as a child process on loopback against the demo office's SQLite database;
// the fleet reads everything and answers only keep-alives. Beside it, in the same run:
//
// - one probe driver sends NOOP K="n" every 20 ms and times each numbered answer, beside
//   the same probe against a minimal epoll echo server (the reference);
// - a fresh driver logs in every 200 ms: a new connection from an address of its own, the
//   greeting, AUTH of a driver who is not online;
// - every 10 s: NOOP and AUTH p50 / p99 / max of those 10 s, the echo probe's p99, the
//   server's resident memory and CPU, and the withdrawal lines the fleet received.
//
// Goals: NOOP and AUTH p99 under 50 ms, and the memory stops growing after the first minute
// (no window more than 5 % above the minute's); a goal whose median misses is printed NOT
// MET. The machine's load and the CPUs' loop times are printed before and after the run. A refused fresh
// login is told with the second it came in and what the server answered (nothing: the connection was closed).
// The windows after the first minute are the rounds (three, or DORVIK_BENCH_ROUNDS), printed
// as min / median / max. DORVIK_BENCH_ORDERS sets the orders (0: only the demo's, whose
// distribution cycles: the probes then look for stalls of the idle server).
//
// The fleet reads on DORVIK_BENCH_FLEET_THREADS threads (2) and prints each 10 s whether it
// kept up: what it read, its busiest reader's CPU, what waits unread in its sockets, the
// driver longest without a keep-alive, and how many drivers the server closed. A run in
// which the server closed any is not valid (it measured a smaller fleet). Pinning:
// DORVIK_BENCH_SERVER_CPUS (the server), DORVIK_BENCH_FLEET_CPUS (the fleet's readers),
// DORVIK_BENCH_PROBE_CPUS (the probes, the logins and the echo server).
//
//   DORVIK_BENCH_SERVER_CPUS=4 DORVIK_BENCH_FLEET_CPUS=5-6 DORVIK_BENCH_PROBE_CPUS=7 taskset -c 4-7
//     build/bin/mobgate_withdrawal_flood_bench
//   DORVIK_BENCH_DRIVERS=19000 ... (the same); DORVIK_BENCH_PROGRAM=/other/k_mobgate
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_cpu.h"
#include "bench/line_peers.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::PeerAddress;
using bench::SendAll;

namespace {

using bench::EnvInt;
using bench::PinTo;
using bench::Quantile;
using bench::Spread;

using Clock = std::chrono::steady_clock;

constexpr int kFreshLogins = 2000;  // drivers kept offline for the fresh logins
constexpr int kWindowSeconds = 10;
constexpr int kWarmUpSeconds = 60;
// The memory a window may show above the first minute's and still be no growth.
constexpr double kRssGrowth = 1.05;

long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Samples of one kind, taken by the probes' threads and read by the main one.
class Samples {
  public:
    void Add(double ms) {
        std::lock_guard<std::mutex> g(m_);
        v_.push_back(ms);
    }
    std::vector<double> Take() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<double> out;
        out.swap(v_);
        return out;
    }

  private:
    std::mutex m_;
    std::vector<double> v_;
};

// Lines of one connection read as a driver's application reads them, a buffer at a time:
// a probe that read a byte per call would time its own reading of the withdrawals ahead
// of its answer. "" after ten seconds of silence or when the peer closed.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    std::string Next() {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end + 2);
                buffer_.erase(0, end + 2);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return "";
            char chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

struct FleetConn {
    int index = 0;
    long withdrawals = 0;
};

// Bytes waiting in the kernel on both ends of the drivers' port: what the fleet has not read
// yet (its sockets' receive queues) and what the server's sockets hold unsent or unacknowledged.
// A fleet that falls behind shows in the first; a server that holds output back, in neither.
struct KernelQueues {
    double fleetUnreadMb = 0, fleetUnreadMaxKb = 0;
    double serverQueuedMb = 0, serverQueuedMaxKb = 0;
};

KernelQueues ReadKernelQueues(int port) {
    KernelQueues q;
    std::ifstream f("/proc/net/tcp");
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        unsigned localIp = 0, localPort = 0, remoteIp = 0, remotePort = 0, state = 0;
        unsigned long tx = 0, rx = 0;
        if (std::sscanf(line.c_str(), "%*d: %x:%x %x:%x %x %lx:%lx", &localIp, &localPort, &remoteIp,
                        &remotePort, &state, &tx, &rx) != 7 ||
            state != 1)
            continue;
        if (static_cast<int>(localPort) == port) {
            q.serverQueuedMb += static_cast<double>(tx) / 1048576;
            q.serverQueuedMaxKb = std::max(q.serverQueuedMaxKb, static_cast<double>(tx) / 1024);
        } else if (static_cast<int>(remotePort) == port) {
            q.fleetUnreadMb += static_cast<double>(rx) / 1048576;
            q.fleetUnreadMaxKb = std::max(q.fleetUnreadMaxKb, static_cast<double>(rx) / 1024);
        }
    }
    return q;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    const int drivers = EnvInt("DORVIK_BENCH_DRIVERS", 10000);
    const int rounds = std::max(1, EnvInt("DORVIK_BENCH_ROUNDS", 3));
    // 0 leaves the demo office's own orders alone: the probes then time the idle server.
    const int kOrders = EnvInt("DORVIK_BENCH_ORDERS", 1000);
    ::signal(SIGPIPE, SIG_IGN);
    bench::RaiseOpenFileLimit();
    const int probeDriver = drivers;
    const int firstFresh = drivers + 1;
    const int all = firstFresh + kFreshLogins;
    // Before the server and the fleet start: the CPUs' speeds and the machine's load.
    const char* serverCpus = std::getenv("DORVIK_BENCH_SERVER_CPUS");
    const bench::CpuSpeeds speeds(
        serverCpus && *serverCpus ? bench::CpuList(serverCpus) : bench::AllowedCpus(),
        bench::CpuList(std::getenv("DORVIK_BENCH_FLEET_CPUS")));

    const fs::path dir = fs::temp_directory_path() / ("mobgate-flood-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test::TestDatabase database(db::Backend::SQLite, true, true);
    {
        auto c = database.connect();
        db::Transaction tx(*c);
        for (int i = 0; i <= all; ++i) {
            const std::string n = std::to_string(i);
            c->exec("INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?)",
                    {db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n), db::Value(db::Now())});
        }
        // The first circle lasts an hour: the orders stay in distribution all through.
        c->exec("UPDATE ZakazTypeJava SET JNewWaitTime = 3600 WHERE ZAKAZ_TYPE = 1 AND JNumCircle = 1");
        // No passengers' port: the demo's fixed one may be another program's on this machine.
        c->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = 0");
        tx.commit();
    }
    // The orders come once the fleet is in (the server's orders refresh finds them).
    auto addOrders = [&] {
        auto c = database.connect();
        db::Transaction tx(*c);
        for (int i = 0; i < kOrders; ++i)
            c->exec(
                "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, GeoRegion, StreetFrom, HouseFrom, "
                "Price, Rate, "
                "FullTrace, Phone, DateIn) VALUES (14, 1, 1, 1, 'Вокзальная площадь', ?, 220, 1, ?, ?, ?)",
                {db::Value(std::to_string(i + 1)), db::Value("Вокзальная площадь " + std::to_string(i + 1)),
                 db::Value("+7900" + std::to_string(2000000 + i)), db::Value(db::Now())});
        tx.commit();
    };
    const int port = test::FreeLoopbackPort();
    const char* given = std::getenv("DORVIK_BENCH_PROGRAM");
    fs::copy_file(given && *given ? given : K_MOBGATE_PATH, dir / "k_mobgate",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "k_mobgate.ini")
        << "[ADOServer]\nADOProvider=SQLite\nADOServer=" << database.def().dataSource
        << "\nSaveQueueCount=2\n[MAIN]\nPort=" << port
        << "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=20\nNOOPINTERVALCOUNT=3\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        PinTo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
        ::setenv("DORVIK_BIND_ADDRESS", "127.0.0.1", 1);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        const std::string exe = (dir / "k_mobgate").string();
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A server that ended during the run, or did not stop cleanly when told to, fails it,
    // with its crash log shown.
    auto finish = [&](int code) {
        std::fflush(stdout);
        int status = 0;
        const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        if (ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("FAILED: the server %s (%s %d)\n",
                        ended ? "ended during the run" : "did not stop cleanly",
                        WIFSIGNALED(status) ? "signal" : "exit code",
                        WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind("crash_", 0) == 0) {
                    std::ifstream log(e.path());
                    std::printf("%s", std::string((std::istreambuf_iterator<char>(log)), {}).c_str());
                }
            std::printf("its folder, with its logs, is left: %s\n", dir.c_str());
            return 1;
        }
        fs::remove_all(dir);
        return code;
    };
    // The probes, the fresh logins and the echo server run where the fleet does not.
    PinTo(std::getenv("DORVIK_BENCH_PROBE_CPUS"));
    // Up when a login succeeds (the drivers are loaded); the probe logs in again after the
    // fleet, so that it has not missed keep-alives meanwhile.
    {
        const int up = bench::LogInWhenUp(port, probeDriver);
        if (up < 0) {
            std::printf("NOT READY: the server did not take a login\n");
            return finish(1);
        }
        ::close(up);
    }

    // The fleet's readers on threads (and CPUs) of their own, so that the fleet keeps up
    // with the server's output rather than time its own reading; when a keep-alive last
    // reached each driver tells whether it did.
    const int fleetThreads = std::max(1, EnvInt("DORVIK_BENCH_FLEET_THREADS", 2));
    std::vector<std::atomic<std::int64_t>> lastKeepAlive(static_cast<std::size_t>(drivers));
    std::vector<std::atomic<bool>> closed(static_cast<std::size_t>(drivers));
    std::atomic<long> withdrawals{0}, keepAlives{0}, dropped{0};
    bench::LineFleet<FleetConn> fleet(
        [&](int fd, FleetConn& c, std::string_view line) {
            if (line == "NOOP") {
                SendAll(fd, "NOOP\r\n");
                lastKeepAlive[static_cast<std::size_t>(c.index)].store(NowMs(), std::memory_order_relaxed);
                ++keepAlives;
            } else if (line.rfind("REJE ORDER=\"", 0) == 0) {
                ++c.withdrawals;
                withdrawals.fetch_add(1, std::memory_order_relaxed);
            }
        },
        [&](FleetConn& c) {
            closed[static_cast<std::size_t>(c.index)] = true;
            ++dropped;
        },
        fleetThreads, std::getenv("DORVIK_BENCH_FLEET_CPUS"));
    const auto t0 = Clock::now();
    int refused = 0;
    for (int i = 0; i < drivers; ++i) {
        const int fd = Connect(port, PeerAddress(i));
        if (fd < 0) {
            ++refused;
            continue;
        }
        bench::ReadReply(fd);
        SendAll(fd, bench::AuthLine(i));
        if (bench::ReadAuthReply(fd) != bench::kAuthOk)
            ++refused;
        lastKeepAlive[static_cast<std::size_t>(i)] = NowMs();
        fleet.Add(fd, FleetConn{i, 0});
    }
    fleet.Start();
    std::printf("%d drivers in %.1f s (%d refused), %d orders in distribution in one zone\n", drivers,
                std::chrono::duration<double>(Clock::now() - t0).count(), refused, kOrders);
    if (refused > 0)
        return finish(1);
    // The probes start once the orders are in distribution (the first withdrawals came).
    addOrders();
    for (int i = 0; i < 600 && withdrawals == 0 && kOrders > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::string probeReply;
    const int probe = bench::LogIn(port, probeDriver, probeReply);
    if (probe < 0 || probeReply != bench::kAuthOk) {
        std::printf("FAILED: the probe driver could not log in: %s\n", probeReply.c_str());
        return finish(1);
    }
    std::atomic<bool> stop{false};
    // A fresh login's time to the greeting (the accept) is kept apart as well: a slow login
    // shows whether the socket thread or the answer made it slow.
    Samples noop, echoNoop, auth, greetings;
    std::atomic<long> wrongAnswers{0}, failedLogins{0};
    // The refused logins of the window: when, and what the server said.
    std::mutex refusalsLock;
    std::vector<std::string> refusals;
    const auto benchStart = Clock::now();
    // The probe driver and the echo probe, each on a thread of its own, every 20 ms.
    auto pinger = [&](int fd, Samples& out) {
        LineReader reader(fd);
        long n = 0;
        while (!stop) {
            const auto sent = Clock::now();
            const std::string k = std::to_string(++n);
            SendAll(fd, "NOOP K=\"" + k + "\"\r\n");
            std::string line;
            for (;;) {
                line = reader.Next();
                if (line == "NOOP\r\n")
                    SendAll(fd, "NOOP\r\n");
                if (line.empty() || line.rfind("NOOP K=", 0) == 0)
                    break;
            }
            if (line != "NOOP K=\"" + k + "\"\r\n") {
                ++wrongAnswers;
                return;
            }
            out.Add(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(20));
        }
    };
    bench::EchoServer echo;
    const int echoFd = Connect(echo.port());
    std::thread probeThread(pinger, probe, std::ref(noop));
    std::thread echoThread(pinger, echoFd, std::ref(echoNoop));
    std::thread loginThread([&] {
        for (int i = firstFresh; i < all && !stop; ++i) {
            const auto start = Clock::now();
            const int fd = Connect(port, PeerAddress(i));
            const std::string greeting = fd < 0 ? "" : bench::ReadReply(fd);
            greetings.Add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (fd >= 0)
                SendAll(fd, bench::AuthLine(i));
            const std::string reply = fd < 0 ? "" : bench::ReadAuthReply(fd);
            if (greeting.rfind("+OK", 0) != 0 || reply != bench::kAuthOk) {
                ++failedLogins;
                char at[96];
                std::snprintf(at, sizeof at,
                              "%.1f s, %.0f ms: ", std::chrono::duration<double>(start - benchStart).count(),
                              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                std::string told = fd < 0 ? "connect failed" : greeting.empty() ? "no greeting" : "";
                if (told.empty())
                    told = reply.empty() ? "no answer to AUTH" : reply.substr(0, reply.find('\r'));
                std::lock_guard<std::mutex> g(refusalsLock);
                refusals.push_back(at + told);
            }
            auth.Add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(200));
        }
    });

    std::printf("%6s %28s %34s %10s %10s %8s %14s\n", "s", "NOOP p50 / p99 / max ms",
                "AUTH p50 / p99 / max (greeting max)", "echo p99", "RSS MB", "CPU %", "REJE lines/s");
    std::printf(
        "%6s %s\n", "",
        "fleet: MB/s read, busiest reader %, unread in its sockets MB (largest KB), the server's sockets' "
        "queue MB (largest KB), oldest keep-alive s, closed");
    const long hz = ::sysconf(_SC_CLK_TCK);
    const fs::path stat = fs::path("/proc/" + std::to_string(pid)) / "stat";
    std::vector<double> noop99, auth99, echo99, rss;
    double rssAtWarmUp = 0;
    const auto start = Clock::now();
    long ticks = bench::Ticks(stat);
    long lines = withdrawals;
    std::uint64_t fleetBytes = fleet.BytesRead();
    double fleetCpu = fleet.BusiestCpuSeconds();
    double worstUnreadKb = 0, worstKeepAlive = 0, worstReaderBusy = 0;
    for (int window = 1; window <= kWarmUpSeconds / kWindowSeconds + rounds; ++window) {
        std::this_thread::sleep_until(start + std::chrono::seconds(window * kWindowSeconds));
        const auto n = noop.Take(), a = auth.Take(), e = echoNoop.Take(), g = greetings.Take();
        const long nowTicks = bench::Ticks(stat), nowLines = withdrawals;
        const double mb = static_cast<double>(ResidentKb(pid)) / 1024;
        const double cpu =
            100.0 * static_cast<double>(nowTicks - ticks) / static_cast<double>(hz) / kWindowSeconds;
        char nb[64], ab[96];
        std::snprintf(nb, sizeof nb, "%.1f / %.1f / %.1f", Quantile(n, 0.5), Quantile(n, 0.99),
                      Quantile(n, 1));
        std::snprintf(ab, sizeof ab, "%.1f / %.1f / %.1f", Quantile(a, 0.5), Quantile(a, 0.99),
                      Quantile(a, 1));
        std::snprintf(ab + std::strlen(ab), sizeof ab - std::strlen(ab), " (%.1f)", Quantile(g, 1));
        std::printf("%6d %28s %34s %10.2f %10.0f %8.0f %14.0f\n", window * kWindowSeconds, nb, ab,
                    Quantile(e, 0.99), mb, cpu, static_cast<double>(nowLines - lines) / kWindowSeconds);
        // Whether the fleet kept up: what it read, how busy its busiest reader was, what waits
        // unread in its sockets, and the driver who has gone longest without a keep-alive
        // (the server sends one every 20 s and closes a driver after three unanswered).
        const KernelQueues q = ReadKernelQueues(port);
        const std::uint64_t nowFleetBytes = fleet.BytesRead();
        const double nowFleetCpu = fleet.BusiestCpuSeconds();
        const std::int64_t nowMs = NowMs();
        double oldestKeepAlive = 0;
        for (std::size_t i = 0; i < lastKeepAlive.size(); ++i)
            if (!closed[i])
                oldestKeepAlive =
                    std::max(oldestKeepAlive, static_cast<double>(nowMs - lastKeepAlive[i]) / 1000);
        const double readerBusy = 100.0 * (nowFleetCpu - fleetCpu) / kWindowSeconds;
        std::printf("%6s %.1f MB/s, %.0f %%, %.1f MB (%.0f KB), %.1f MB (%.0f KB), %.1f s, %ld closed\n", "",
                    static_cast<double>(nowFleetBytes - fleetBytes) / 1048576 / kWindowSeconds, readerBusy,
                    q.fleetUnreadMb, q.fleetUnreadMaxKb, q.serverQueuedMb, q.serverQueuedMaxKb,
                    oldestKeepAlive, dropped.load());
        {
            std::lock_guard<std::mutex> g(refusalsLock);
            if (!refusals.empty())
                std::printf("%6s %zu fresh logins refused, the first at %s\n", "", refusals.size(),
                            refusals.front().c_str());
            refusals.clear();
        }
        std::fflush(stdout);
        fleetBytes = nowFleetBytes;
        fleetCpu = nowFleetCpu;
        ticks = nowTicks;
        lines = nowLines;
        if (window * kWindowSeconds == kWarmUpSeconds)
            rssAtWarmUp = mb;
        if (window * kWindowSeconds > kWarmUpSeconds) {
            noop99.push_back(Quantile(n, 0.99));
            auth99.push_back(Quantile(a, 0.99));
            echo99.push_back(Quantile(e, 0.99));
            rss.push_back(mb);
            worstUnreadKb = std::max(worstUnreadKb, q.fleetUnreadMaxKb);
            worstKeepAlive = std::max(worstKeepAlive, oldestKeepAlive);
            worstReaderBusy = std::max(worstReaderBusy, readerBusy);
        }
    }
    stop = true;
    probeThread.join();
    echoThread.join();
    loginThread.join();
    ::close(echoFd);

    std::printf("\nafter the first minute, %d windows of %d s (min / median / max):\n", rounds,
                kWindowSeconds);
    std::printf("%-40s %24s %24s\n", "", "k_mobgate", "echo server");
    auto verdict = [](const std::vector<double>& v) {
        return v.empty() ? "NOT MET (no figure)" : Quantile(v, 0.5) < 50 ? "met" : "NOT MET";
    };
    std::printf("%-40s %24s %24s  %s\n", "NOOP p99, ms (goal < 50)", Spread(noop99, "%.1f").c_str(),
                Spread(echo99, "%.2f").c_str(), verdict(noop99));
    std::printf("%-40s %24s %24s  %s\n", "fresh AUTH p99, ms (goal < 50)", Spread(auth99, "%.1f").c_str(), "",
                verdict(auth99));
    const bool flat = !rss.empty() && *std::max_element(rss.begin(), rss.end()) <= kRssGrowth * rssAtWarmUp;
    std::printf("%-40s %24s   (%.0f MB at %d s; goal: no growth)  %s\n", "resident memory, MB",
                Spread(rss, "%.0f").c_str(), rssAtWarmUp, kWarmUpSeconds,
                rss.empty() ? "NOT MET (no figure)"
                : flat      ? "met"
                            : "NOT MET");
    speeds.Report("", "the server's / the fleet's", "the server and the echo server");
    int code = 0;
    if (withdrawals == 0 && kOrders > 0) {
        std::printf("FAILED: no withdrawal reached the fleet\n");
        code = 1;
    }
    std::printf(
        "%-40s %d reader threads, the busiest %.0f %% of a core; at most %.0f KB unread in a socket; "
        "the oldest keep-alive %.1f s old\n",
        "fleet (after the first minute)", fleet.Threads(), worstReaderBusy, worstUnreadKb, worstKeepAlive);
    // A driver the server closed stops being sent withdrawals: the rest of the run measures a
    // lighter load than it names.
    if (dropped > 0) {
        std::printf("NOT VALID: the server closed %ld of the %d fleet drivers\n", dropped.load(), drivers);
        code = 1;
    }
    if (wrongAnswers > 0) {
        std::printf("FAILED: a NOOP answer carried another number\n");
        code = 1;
    }
    if (failedLogins > 0) {
        std::printf("FAILED: %ld fresh logins were refused\n", failedLogins.load());
        code = 1;
    }
    return finish(code);
}
