// The drivers' server's two periodic passes over the orders:
// - a distribution tick of a real office's load: 1,000 orders in distribution in a zone no
//   driver stands in, each taken back from the drivers on every tick (a REJE line to every
//   free driver, about 29 KB a driver), and 20 more offered in turn to the drivers of their
//   zones, with 10,000 drivers online in 50 zones (DORVIK_BENCH_DRIVERS for more). The
//   computation alone is timed (goal: under 20 ms); then every line it queued is sent the
//   server's way (each connection's lines handed to the socket thread, sent by its output
//   thread) to the drivers' real loopback connections until the last byte has arrived, and
//   the same bytes by a plain sender to the same connections: one blocking send per
//   connection, the cheapest way to send them (a non-blocking sender that waits for room
//   with epoll pays a third to a half more). The two take turns at going first. Goals: the
//   time the output takes to reach the whole fleet, and the process's CPU for the tick (its
//   computation included), each at most 1.2 times the plain sender's in every round, taken
//   over two ticks in a row, where each side goes first
//   once: the side that goes second may find the readers still at the first one's bytes
//   and pay a third more at 10,000 drivers, whichever side it is. The drivers' ends are
//   read in a child process (the descriptors of both ends would not fit one process's
//   limit) by reader threads of their own (DORVIK_BENCH_FLEET_THREADS, 2; pinned to
//   DORVIK_BENCH_FLEET_CPUS), so that the fleet keeps up rather than the bench time its own
//   reading. Each connection's bytes are checked at the end, not only the total. Rounds of
//   ticks (DORVIK_BENCH_ROUNDS, 3, of 10 ticks) are printed as min / median / max of the
//   rounds' medians, NOT MET where a round misses its goal;
// - one refresh of 5,000 active orders from the database, unchanged (goal: under 100 ms
//   on SQLite in every round) and with a tenth of them changed, on each backend, in as many
//   rounds of 5 refreshes, printed as the tick's are.
// Each part prints the machine's load before and after it; the tick, the CPUs' loop times.
//
//   taskset -c 4-5 build/bin/distribution_bench   (with DORVIK_BENCH_FLEET_CPUS=6-7)
//   (taskset -c 4 on a virtual machine whose CPUs run at different speeds: the server's
//   output thread and the plain sender then share one; the tick's figures end with what
//   one loop took on each CPU before and after the rounds, UNEVEN where they differ)
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/distribution_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/line_peers.h"

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "mobgate/server/server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/sql_settings.h"

using namespace dorvik;

namespace {

constexpr int kZones = 50;
// The zone of the orders withdrawn on every tick: no driver stands in it.
constexpr int kEmptyZone = kZones + 1;
constexpr int kWithdrawnOrders = 1000;
constexpr int kOfferedOrders = 20;
constexpr double kComputeGoalMs = 20;
constexpr double kSendGoalRatio = 1.2;
constexpr double kCpuGoalRatio = 1.2;
constexpr double kRefreshGoalMs = 100;
constexpr std::size_t kRefreshesPerRound = 5;

mobgate::ZakazDistributionRecord Circle() {
    mobgate::ZakazDistributionRecord r;
    r.UniKey = 1;
    r.ZAKAZ_TYPE = 1;
    r.JNumCircle = 1;
    r.JWhereDriver = 2;
    r.JNewDriverCount = 2;
    r.JNewTime = 20;
    r.JNewRepeat = 3;
    r.JNewWaitTime = 3600;
    // Taken back as free orders (isFOND="1"), as an office that shows its orders to all does.
    r.JShowAsFree = true;
    return r;
}

// CPU seconds of the whole process so far.
double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The drivers' ends of the connections, in a child process: reader threads of their own read
// everything and tell through a pipe when the bytes the bench waits for have all arrived.
class Drivers {
  public:
    Drivers(int port, int count, int threads, const char* cpus) : count_(count) {
        int fds[2], ask[2];
        if (::pipe(fds) != 0 || ::pipe(ask) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::close(ask[1]);
            Run(port, count, std::max(1, threads), cpus ? cpus : "", fds[1], ask[0]);
            ::_exit(0);
        }
        ::close(fds[1]);
        ::close(ask[0]);
        report_ = fds[0];
        ask_ = ask[1];
    }
    ~Drivers() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0)
            ::close(report_);
        if (ask_ >= 0)
            ::close(ask_);
    }
    // Waits until the drivers have read `total` bytes in all; false when they went away, a
    // connection ended or the bytes were not all in within a minute (a bench that hangs tells
    // nothing). The readers are asked for the total and answer once it has arrived: one wake
    // of this thread after either sender, where a report per read of theirs woke it thousands
    // of times while the server sent (its CPU counted as the server's) and, unread while the
    // plain sender sent from this thread, filled the pipe and held the readers back.
    bool WaitFor(std::uint64_t total) {
        if (read_ >= total)
            return true;
        if (!Ask(kAskTotal, total))
            return false;
        while (read_ < total) {
            pollfd p{report_, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1)
                return false;
            std::uint64_t v = 0;
            if (::read(report_, &v, sizeof v) != static_cast<ssize_t>(sizeof v))
                return false;
            if (v == kPerConnection || v == kConnectionEnded)
                return false;
            read_ = std::max(read_, v);
        }
        return true;
    }
    // The bytes each connection has read, in the order they connected.
    std::vector<std::uint64_t> PerConnection() {
        if (!Ask(kAskPerConnection, 0))
            return {};
        std::vector<std::uint64_t> out;
        for (;;) {
            std::uint64_t v = 0;
            if (::read(report_, &v, sizeof v) != static_cast<ssize_t>(sizeof v))
                return {};
            if (v == kPerConnection)
                break;
            if (v == kConnectionEnded)
                return {};
            read_ = std::max(read_, v);  // a total told before the answer
        }
        out.resize(static_cast<std::size_t>(count_));
        std::size_t got = 0;
        auto* bytes = reinterpret_cast<char*>(out.data());
        while (got < out.size() * sizeof(std::uint64_t)) {
            const ssize_t n = ::read(report_, bytes + got, out.size() * sizeof(std::uint64_t) - got);
            if (n <= 0)
                return {};
            got += static_cast<std::size_t>(n);
        }
        return out;
    }

  private:
    static constexpr std::uint64_t kPerConnection = ~std::uint64_t{0};
    static constexpr std::uint64_t kConnectionEnded = kPerConnection - 1;
    // What the bench asks the readers: a kind and a value, in one write (a pipe keeps it whole).
    static constexpr char kAskTotal = 't';
    static constexpr char kAskPerConnection = 'p';
    struct Question {
        char kind;
        std::uint64_t value;
    };

    bool Ask(char kind, std::uint64_t value) {
        const Question q{kind, value};
        return ::write(ask_, &q, sizeof q) == static_cast<ssize_t>(sizeof q);
    }

    // Whole 8-byte values only (a pipe keeps writes this small whole); the per-connection
    // answer is not interleaved with a reader's total.
    struct Reporter {
        int fd;
        std::mutex lock;
        void Write(const void* data, std::size_t size) {
            const auto* p = static_cast<const char*>(data);
            std::size_t sent = 0;
            while (sent < size) {
                const ssize_t w = ::write(fd, p + sent, size - sent);
                if (w <= 0)
                    ::_exit(0);
                sent += static_cast<std::size_t>(w);
            }
        }
    };

    static void Run(int port, int count, int threads, const std::string& cpus, int reportFd, int ask) {
        bench::RaiseOpenFileLimit();
        std::vector<int> eps(static_cast<std::size_t>(threads));
        for (int& ep : eps) ep = ::epoll_create1(0);
        auto perConnection = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(count));
        auto totals = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(threads));
        for (int i = 0; i < count; ++i) {
            const int fd = bench::Connect(port);
            if (fd < 0)
                ::_exit(1);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(fd);
            ::epoll_ctl(eps[static_cast<std::size_t>(i % threads)], EPOLL_CTL_ADD, fd, &ev);
        }
        Reporter report{reportFd, {}};
        // The total the bench waits for (0: none): told once, by whoever sees it reached.
        std::atomic<std::uint64_t> wanted{0};
        auto tellIfReached = [&] {
            std::uint64_t want = wanted.load();
            if (want == 0)
                return;
            std::uint64_t total = 0;
            for (int k = 0; k < threads; ++k) total += totals[static_cast<std::size_t>(k)].load();
            if (total < want || !wanted.compare_exchange_strong(want, 0))
                return;
            std::lock_guard<std::mutex> g(report.lock);
            report.Write(&total, sizeof total);
        };
        auto reader = [&](int t) {
            bench::PinTo(cpus.c_str());
            const int ep = eps[static_cast<std::size_t>(t)];
            epoll_event events[512];
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const int n = ::epoll_wait(ep, events, 512, -1);
                std::uint64_t got = 0;
                for (int i = 0; i < n; ++i) {
                    const int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
                    const std::size_t index = static_cast<std::size_t>(events[i].data.u64 >> 32);
                    for (;;) {
                        const ssize_t r = ::recv(fd, buffer.data(), buffer.size(), 0);
                        if (r > 0) {
                            got += static_cast<std::uint64_t>(r);
                            perConnection[index].fetch_add(static_cast<std::uint64_t>(r),
                                                           std::memory_order_relaxed);
                            continue;
                        }
                        if (r < 0 && (errno == EAGAIN || errno == EINTR))
                            break;
                        // An end or an error stays readable for ever: told once, not spun on.
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                        const std::uint64_t ended = kConnectionEnded;
                        std::lock_guard<std::mutex> g(report.lock);
                        report.Write(&ended, sizeof ended);
                        break;
                    }
                }
                if (got == 0)
                    continue;
                // Sequentially consistent with the bench's question: a total asked for while
                // these bytes came in is seen reached by this reader or by the asker.
                totals[static_cast<std::size_t>(t)].fetch_add(got);
                tellIfReached();
            }
        };
        std::vector<std::thread> readers;
        for (int t = 0; t < threads; ++t) readers.emplace_back(reader, t);
        // The asker: the total to tell when reached, or every connection's bytes behind a mark.
        for (;;) {
            Question q{};
            if (::read(ask, &q, sizeof q) != static_cast<ssize_t>(sizeof q))
                ::_exit(0);
            if (q.kind == kAskTotal) {
                wanted.store(q.value);
                tellIfReached();
                continue;
            }
            std::vector<std::uint64_t> snapshot(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < snapshot.size(); ++i)
                snapshot[i] = perConnection[i].load(std::memory_order_relaxed);
            const std::uint64_t mark = kPerConnection;
            std::lock_guard<std::mutex> g(report.lock);
            report.Write(&mark, sizeof mark);
            report.Write(snapshot.data(), snapshot.size() * sizeof(std::uint64_t));
        }
    }
    int count_ = 0;
    pid_t pid_ = -1;
    int report_ = -1;
    int ask_ = -1;
    std::uint64_t read_ = 0;
};

// A port that only sends: the drivers' connections, by the order they came in.
class SendingPort : public mobgate::LinePort {
  public:
    SendingPort() : LinePort("BENCH") {}
    bool Start(sys::Event* shutdown) {
        shutdown_ = shutdown;
        SetListenSettings(0, true, 0, 0);
        // The bench's drivers only read: at 19,000 a run outlasts the two minutes a silent
        // connection is given, and the port closed the whole fleet midway.
        SetIdleTimeout(24 * 3600);
        bindAddress = "127.0.0.1";
        return StartSocketThread("bench-port");
    }
    void Join() { JoinSocketThread(5000); }
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override {
        std::lock_guard<std::mutex> g(m_);
        accepted_.push_back(c.socket);
        descriptors_.push_back(c.fd);
    }
    // The server's ends of the connections, for the plain sender.
    std::vector<int> Descriptors() {
        std::lock_guard<std::mutex> g(m_);
        return descriptors_;
    }
    std::vector<sk::ConnId> Accepted() {
        std::lock_guard<std::mutex> g(m_);
        return accepted_;
    }

  protected:
    bool HandleLine(sk::ConnId, const std::string&) override { return true; }
    void SocketThread() override {
        if (Serve(*shutdown_))
            ShutdownServerSocket();
    }

  private:
    sys::Event* shutdown_ = nullptr;
    std::mutex m_;
    std::vector<sk::ConnId> accepted_;
    std::vector<int> descriptors_;
};

// The cheapest sender of a tick's output: each connection's bytes with one blocking send,
// which sleeps in the kernel while the socket is full rather than come back for room. The
// server's ends are non-blocking, as its port made them: they are made blocking for this
// sender's turn and non-blocking again after it, outside its timing (the port has nothing to
// send or read on them meanwhile).
class PlainSender {
  public:
    static void SetBlocking(const std::vector<int>& fds, bool blocking) {
        for (int fd : fds) {
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
        }
    }
    // A connection that fails is left: the check of the bytes tells.
    static void Send(const std::vector<int>& fds, const std::vector<const std::string*>& bytes) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            const std::string& b = *bytes[i];
            for (std::size_t sent = 0; sent < b.size();) {
                const ssize_t n = ::send(fds[i], b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EINTR)
                    break;
            }
        }
    }
};

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void DistributionTickSent(benchmark::State& state) {
    const int kDrivers = bench::EnvInt("DORVIK_BENCH_DRIVERS", 10000);
    const int rounds = std::max(1, bench::EnvInt("DORVIK_BENCH_ROUNDS", 3));
    const int ticksPerRound = std::max(1, bench::EnvInt("DORVIK_BENCH_TICKS", 10));
    sk::SetAdvancedLog(-1);
    ::signal(SIGPIPE, SIG_IGN);
    bench::RaiseOpenFileLimit();
    // The CPUs' speeds before and after the rounds: the senders' side and the fleet's.
    const bench::CpuSpeeds speeds(bench::AllowedCpus(),
                                  bench::CpuList(std::getenv("DORVIK_BENCH_FLEET_CPUS")));
    sys::Event shutdown(sys::ResetMode::kManual);
    SendingPort port;
    if (!port.Start(&shutdown)) {
        state.SkipWithError("the port did not start");
        return;
    }
    while (port.BoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Drivers drivers(port.BoundPort(), kDrivers, bench::EnvInt("DORVIK_BENCH_FLEET_THREADS", 2),
                    std::getenv("DORVIK_BENCH_FLEET_CPUS"));
    const auto want = static_cast<std::size_t>(kDrivers);
    for (int i = 0; i < 6000 && port.Accepted().size() < want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<sk::ConnId> connections = port.Accepted();
    if (connections.size() < want) {
        state.SkipWithError("the drivers did not all connect");
        shutdown.Set();
        port.Join();
        return;
    }

    std::int64_t now = db::DateTime::FromCivil(2026, 1, 1, 12).secs;
    db::SetClock([&now] { return db::DateTime{now}; });
    auto server = std::make_unique<mobgate::k_mobgate>();
    mobgate::k_mobgate& s = *server;
    // This thread works as the main worker.
    std::unique_lock<mobgate::MainWorkerLock> stateLock(s.StateLock());
    s.Rules().SetCircles({Circle()});
    mobgate::ZakazTypeRecord type;
    type.UniKey = 1;
    s.Rules().SetOrderTypes({type});
    for (int i = 1; i <= kDrivers; ++i) {
        mobgate::DriverRecord d;
        d.UniKey = i;
        d.Socket = connections[static_cast<std::size_t>(i - 1)];
        d.Car = i;
        d.CarType = 1;
        d.Zone = 1 + i % kZones;
        d.Queue = i / kZones;
        d.isOnline = true;
        s.Drivers()->push_back(d);
    }
    int next = 1;
    // The orders no driver can be offered (taken back on every tick), then the ones offered
    // in turn in the drivers' zones.
    auto addOrders = [&](int n, bool offered) {
        for (int i = 0; i < n; ++i, ++next) {
            mobgate::ZakazRecord z;
            z.UniKey = next;
            z.ZAKAZPLACE = proc::ZakazPlace::Distribution;
            z.ZAKAZ_TYPE = 1;
            z.ZoneFrom = offered ? 1 + next % kZones : kEmptyZone;
            z.StreetFrom = "Ленина ул.";
            z.Price = "250";
            s.Distribution().Orders().Append(z);
        }
    };
    std::unordered_map<sk::ConnId, std::size_t> indexOf;
    for (std::size_t i = 0; i < connections.size(); ++i) indexOf[connections[i]] = i;
    const std::vector<int> fds = port.Descriptors();
    std::vector<std::uint64_t> expectedPer(connections.size(), 0);
    std::uint64_t expected = 0;
    bool lost = false;
    struct Tick {
        double computeMs = 0, sendMs = 0, plainMs = 0, cpuMs = 0, plainCpuMs = 0;
        std::uint64_t bytes = 0;
        std::size_t withdrawals = 0;
    };
    // The tick, then its lines sent to the real connections until the last byte is in, and
    // the same bytes from the plain sender: every other tick the plain sender goes first,
    // so that neither always finds the drivers' readers awake from the other's bytes.
    bool plainFirst = false;
    auto tick = [&] {
        Tick t;
        const double cpu0 = ProcessCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        s.Distribution().ProcessTaskZakazQueue();
        t.computeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double computeCpu = ProcessCpuSeconds() - cpu0;
        // Each connection's bytes of the tick. Most drivers are told the same lines: they
        // share one buffer, as a plain sender would send them from one (the server, too,
        // sends a run's lines from one text); the few with an offer of their own get theirs.
        std::vector<std::uint64_t> signature(connections.size(), 0);
        auto mark = [&](std::size_t i, std::size_t line) {
            signature[i] = (signature[i] ^ (line + 1)) * 0x100000001b3ULL;
        };
        for (std::size_t k = 0; k < s.Port().OutLines.size(); ++k) {
            const auto& l = s.Port().OutLines[k];
            if (l.to) {
                ++t.withdrawals;
                for (sk::ConnId id : *l.to) mark(indexOf.at(id), k);
            } else {
                mark(indexOf.at(l.socket), k);
            }
        }
        std::unordered_map<std::uint64_t, std::size_t> bySignature;
        std::vector<std::size_t> group(connections.size());
        std::vector<std::string> texts;
        std::vector<std::size_t> firstOf;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            auto [at, fresh] = bySignature.try_emplace(signature[i], texts.size());
            if (fresh) {
                texts.emplace_back();
                firstOf.push_back(i);
            }
            group[i] = at->second;
        }
        for (const auto& l : s.Port().OutLines) {
            auto add = [&](sk::ConnId id) {
                const std::size_t i = indexOf.at(id);
                if (firstOf[group[i]] == i)
                    texts[group[i]].append(l.Text());
            };
            if (l.to)
                for (sk::ConnId id : *l.to) add(id);
            else
                add(l.socket);
        }
        std::vector<const std::string*> perConnection(connections.size());
        for (std::size_t i = 0; i < connections.size(); ++i) {
            perConnection[i] = &texts[group[i]];
            t.bytes += perConnection[i]->size();
            expectedPer[i] += 2 * perConnection[i]->size();
        }
        port.OutLines.swap(s.Port().OutLines);
        s.Port().OutLines.clear();
        auto serverSend = [&] {
            const double cpu = ProcessCpuSeconds();
            const auto from = std::chrono::steady_clock::now();
            expected += t.bytes;
            port.ProcessSocketOutData();
            if (!drivers.WaitFor(expected))
                lost = true;
            t.sendMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
            t.cpuMs = 1000 * (ProcessCpuSeconds() - cpu + computeCpu);
        };
        auto plainSend = [&] {
            PlainSender::SetBlocking(fds, true);
            const double cpu = ProcessCpuSeconds();
            const auto from = std::chrono::steady_clock::now();
            expected += t.bytes;
            PlainSender::Send(fds, perConnection);
            if (!drivers.WaitFor(expected))
                lost = true;
            t.plainMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
            t.plainCpuMs = 1000 * (ProcessCpuSeconds() - cpu);
            PlainSender::SetBlocking(fds, false);
        };
        if (plainFirst) {
            plainSend();
            serverSend();
        } else {
            serverSend();
            plainSend();
        }
        plainFirst = !plainFirst;
        return t;
    };
    // Orders arrive over the first offer time, as they do in an office; then every order is
    // in its circle.
    const int warmUp = 22;
    for (int w = 0; w < warmUp && !lost; ++w) {
        if (w < 20) {
            addOrders(kWithdrawnOrders / 20, false);
            addOrders(kOfferedOrders / 20, true);
        }
        tick();
        ++now;
    }
    std::vector<Tick> ticks;
    for (auto _ : state) {
        if (lost)
            break;
        const Tick t = tick();
        ticks.push_back(t);
        state.SetIterationTime((t.computeMs + t.sendMs) / 1000);
        ++now;
    }
    if (!lost) {
        const std::vector<std::uint64_t> got = drivers.PerConnection();
        std::size_t wrong = got.size() == expectedPer.size() ? 0 : expectedPer.size();
        for (std::size_t i = 0; i < got.size() && i < expectedPer.size(); ++i)
            wrong += got[i] != expectedPer[i];
        if (wrong > 0)
            state.SkipWithError(("connections with other bytes than sent: " + std::to_string(wrong)).c_str());
    }
    if (lost)
        state.SkipWithError("the drivers' connections went away");
    // Each round's medians of its ticks; the rounds as min / median / max.
    std::vector<double> compute, send, plain, sendRatio, cpu, plainCpu, cpuRatio, kb, withdrawn;
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> c, sm, mm, sr, cm, mc, cr, b, w;
        for (std::size_t i = static_cast<std::size_t>(r * ticksPerRound);
             i < ticks.size() && i < static_cast<std::size_t>((r + 1) * ticksPerRound); ++i) {
            const Tick& t = ticks[i];
            c.push_back(t.computeMs);
            sm.push_back(t.sendMs);
            mm.push_back(t.plainMs);
            cm.push_back(t.cpuMs);
            mc.push_back(t.plainCpuMs);
            b.push_back(static_cast<double>(t.bytes) / kDrivers / 1024);
            w.push_back(static_cast<double>(t.withdrawals));
        }
        if (c.empty())
            continue;
        // The ratios over each couple of ticks, one with either side first: a ratio of one
        // tick would measure the order as much as the sender, and the rounds' medians would
        // fall on the one order or the other.
        for (std::size_t i = 0; i + 1 < sm.size(); i += 2) {
            if (mm[i] + mm[i + 1] > 0)
                sr.push_back((sm[i] + sm[i + 1]) / (mm[i] + mm[i + 1]));
            if (mc[i] + mc[i + 1] > 0)
                cr.push_back((cm[i] + cm[i + 1]) / (mc[i] + mc[i + 1]));
        }
        compute.push_back(Median(c));
        send.push_back(Median(sm));
        plain.push_back(Median(mm));
        if (!sr.empty())
            sendRatio.push_back(Median(sr));
        cpu.push_back(Median(cm));
        plainCpu.push_back(Median(mc));
        if (!cr.empty())
            cpuRatio.push_back(Median(cr));
        kb.push_back(Median(b));
        withdrawn.push_back(Median(w));
    }
    const auto under = [](double goal) { return [goal](double v) { return v < goal; }; };
    const auto atMost = [](double goal) { return [goal](double v) { return v <= goal; }; };
    auto row = [](const char* label, const std::vector<double>& server, const std::vector<double>& reference,
                  const char* goal) {
        std::printf("  %-48s %24s %24s  %s\n", label, bench::Spread(server, "%.1f").c_str(),
                    reference.empty() ? "" : bench::Spread(reference, "%.1f").c_str(), goal);
    };
    std::printf("\n%d drivers, %d rounds of %d ticks (min / median / max of the rounds' medians):\n",
                kDrivers, rounds, ticksPerRound);
    std::printf("  %-48s %24s %24s  %s\n", "", "k_mobgate", "plain sender", "goal");
    row("withdrawals a tick", withdrawn, {}, "");
    row("KB a driver a tick", kb, {}, "");
    row("compute, ms (goal < 20 every round)", compute, {},
        bench::EveryRoundVerdict(compute, under(kComputeGoalMs)));
    row("time to reach the whole fleet, ms", send, plain, "");
    std::printf("  %-48s %24s %24s  %s\n", "  ratio (goal <= 1.2 every round)",
                bench::Spread(sendRatio).c_str(), "",
                bench::EveryRoundVerdict(sendRatio, atMost(kSendGoalRatio)));
    row("process CPU of the tick, ms (compute included)", cpu, plainCpu, "");
    std::printf("  %-48s %24s %24s  %s\n", "  ratio (goal <= 1.2 every round)",
                bench::Spread(cpuRatio).c_str(), "",
                bench::EveryRoundVerdict(cpuRatio, atMost(kCpuGoalRatio)));
    speeds.Report("  ", "the senders' / the fleet's", "the two senders");
    std::fflush(stdout);
    state.counters["compute_ms"] = Median(compute);
    state.counters["send_ratio"] = Median(sendRatio);
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["kb_per_driver"] = Median(kb);
    state.counters["orders"] = static_cast<double>(s.Distribution().Orders().size());
    db::SetClock(nullptr);
    shutdown.Set();
    port.Join();
}

void OrdersRefresh(benchmark::State& state, db::Backend backend) {
    if (backend == db::Backend::PostgreSQL && !test::PostgresAvailable()) {
        state.SkipWithError("no PostgreSQL test server (DORVIK_TEST_PG_* not set)");
        return;
    }
    const bool changing = state.range(0) != 0;
    sk::SetAdvancedLog(-1);
    test::TestDatabase tdb(backend, true, false);
    auto conn = tdb.connect();
    {
        db::Transaction t(*conn);
        for (int i = 1; i <= 5000; ++i)
            conn->exec(
                "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, StreetTo, "
                "HouseTo, Price, "
                "Rate, FullTrace, Phone, DateIn) VALUES (1, 1, ?, 'Ленина ул.', ?, 'Садовая ул.', '7', 250, "
                "1, ?, "
                "'+79001112233', ?)",
                {db::Value(1 + i % kZones), db::Value(std::to_string(i)),
                 db::Value("Ленина " + std::to_string(i)),
                 db::Value(db::DateTime::FromCivil(2026, 1, 1, 9))});
        t.commit();
    }
    sys::Event shutdown(sys::ResetMode::kManual);
    sk::Sql().SetShutdownEvent(&shutdown);
    sk::Sql().SetSettings(sk::testing::SqlSettingsFor(tdb.def()));
    sk::Sql().SqlInit();
    auto server = std::make_unique<mobgate::k_mobgate>();
    // This thread works as the main worker.
    std::unique_lock<mobgate::MainWorkerLock> stateLock(server->StateLock());
    server->Distribution().GetNewZakazFromDataBase();
    const std::string loadBefore = bench::MachineLoad();
    int round = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        if (changing) {
            state.PauseTiming();
            conn->exec("UPDATE base SET FullTrace = ? WHERE UniKey % 10 = 0",
                       {db::Value("Ленина, круг " + std::to_string(++round))});
            state.ResumeTiming();
        }
        const auto from = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(server->Distribution().GetNewZakazFromDataBase());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count());
    }
    state.counters["orders"] = static_cast<double>(server->Distribution().Orders().size());
    sk::Sql().SqlDone();
    // Each round's median refresh; the rounds as min / median / max.
    std::vector<double> rounds;
    for (std::size_t from = 0; from < ms.size(); from += kRefreshesPerRound)
        rounds.push_back(Median(std::vector<double>(
            ms.begin() + static_cast<std::ptrdiff_t>(from),
            ms.begin() + static_cast<std::ptrdiff_t>(std::min(ms.size(), from + kRefreshesPerRound)))));
    const bool goal = backend == db::Backend::SQLite && !changing;
    std::printf(
        "\norders refresh of 5,000 orders, %s, %s, ms (%zu rounds of %zu): %s  %s\n",
        backend == db::Backend::SQLite ? "SQLite" : "PostgreSQL", changing ? "a tenth changed" : "unchanged",
        rounds.size(), kRefreshesPerRound, bench::Spread(rounds, "%.1f").c_str(),
        goal ? (std::string("goal < ") + std::to_string(static_cast<int>(kRefreshGoalMs)) + " every round: " +
                bench::EveryRoundVerdict(rounds, [](double v) { return v < kRefreshGoalMs; }))
                   .c_str()
             : "");
    std::printf("  machine load (1, 5, 15 min): before %s; after %s\n", loadBefore.c_str(),
                bench::MachineLoad().c_str());
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(DistributionTickSent)
    ->Iterations(std::max(1, bench::EnvInt("DORVIK_BENCH_ROUNDS", 3)) *
                 std::max(1, bench::EnvInt("DORVIK_BENCH_TICKS", 10)))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
const int kRefreshes =
    std::max(1, bench::EnvInt("DORVIK_BENCH_ROUNDS", 3)) * static_cast<int>(kRefreshesPerRound);
BENCHMARK_CAPTURE(OrdersRefresh, SQLite, db::Backend::SQLite)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kRefreshes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, PostgreSQL, db::Backend::PostgreSQL)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kRefreshes)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
