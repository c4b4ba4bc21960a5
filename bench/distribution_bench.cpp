// The drivers' server's two periodic passes over the orders:
// - one distribution tick with 1,000 orders in distribution and 10,000 drivers online in
//   50 zones: the computation alone (goal: under 20 ms), then the send of every line it
//   queued to the drivers' real loopback connections (held by a child process that reads
//   them) until the last byte has arrived, beside a minimal sender that sends the same
//   bytes to the same connections right after, one send per connection (goal: the send at
//   most 1.2 times the minimal sender's). The server's way (each connection's lines handed
//   to the socket thread, sent by its output thread) runs beside the way of a send per line
//   on the main thread; min / median / max of the ticks. Each connection's bytes are
//   checked at the end, not only the total;
// - one refresh of 5,000 active orders from the database, unchanged (goal: under 100 ms
//   on SQLite) and with a tenth of them changed, on each backend.
//
//   build/bin/distribution_bench   (DORVIK_BENCH_DRIVERS=19000 for more drivers)
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/distribution_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/line_peers.h"

#include "database/testsupport/testdb.h"
#include "mobgate/frame/server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

using namespace dorvik;

namespace {

constexpr int kZones = 50;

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
    return r;
}

// The drivers' ends of the connections, in a child process (the descriptors of both ends
// would not fit one process's limit): it reads everything and reports the bytes read so far
// through a pipe.
class Drivers {
  public:
    Drivers(int port, int count) : count_(count) {
        int fds[2], ask[2];
        if (::pipe(fds) != 0 || ::pipe(ask) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::close(ask[1]);
            Run(port, count, fds[1], ask[0]);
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
    // connection ended or nothing came for a minute (a bench that hangs tells nothing).
    bool WaitFor(std::uint64_t total) {
        while (read_ < total) {
            pollfd p{report_, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1)
                return false;
            std::uint64_t v = 0;
            if (::read(report_, &v, sizeof v) != static_cast<ssize_t>(sizeof v))
                return false;
            if (v == kPerConnection || v == kConnectionEnded)
                return false;
            read_ = v;
        }
        return true;
    }
    std::uint64_t Read() const { return read_; }
    // The bytes each connection has read, in the order they connected.
    std::vector<std::uint64_t> PerConnection() {
        char b = 1;
        if (::write(ask_, &b, 1) != 1)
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
            read_ = v;  // a total sent before the answer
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

    static void Run(int port, int count, int report, int ask) {
        bench::RaiseOpenFileLimit();
        const int ep = ::epoll_create1(0);
        std::vector<std::uint64_t> perConnection(static_cast<std::size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            const int fd = bench::Connect(port);
            if (fd < 0)
                ::_exit(1);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(fd);
            ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        }
        epoll_event askEv{};
        askEv.events = EPOLLIN;
        askEv.data.u64 = ~std::uint64_t{0};
        ::epoll_ctl(ep, EPOLL_CTL_ADD, ask, &askEv);
        std::uint64_t total = 0;
        epoll_event events[512];
        char buf[65536];
        for (;;) {
            const int n = ::epoll_wait(ep, events, 512, -1);
            const std::uint64_t before = total;
            bool asked = false;
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == ~std::uint64_t{0}) {
                    char b;
                    if (::read(ask, &b, 1) != 1)
                        ::_exit(0);
                    asked = true;
                    continue;
                }
                const int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
                const std::size_t index = static_cast<std::size_t>(events[i].data.u64 >> 32);
                for (;;) {
                    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                    if (got > 0) {
                        total += static_cast<std::uint64_t>(got);
                        perConnection[index] += static_cast<std::uint64_t>(got);
                        continue;
                    }
                    if (got < 0 && (errno == EAGAIN || errno == EINTR))
                        break;
                    // An end or an error stays readable for ever: told once, not spun on.
                    ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                    const std::uint64_t ended = kConnectionEnded;
                    if (::write(report, &ended, sizeof ended) != sizeof ended)
                        ::_exit(0);
                    break;
                }
            }
            if (total != before && ::write(report, &total, sizeof total) != sizeof total)
                ::_exit(0);
            if (asked) {
                const std::uint64_t mark = kPerConnection;
                if (::write(report, &mark, sizeof mark) != sizeof mark)
                    ::_exit(0);
                const auto* bytes = reinterpret_cast<const char*>(perConnection.data());
                std::size_t sent = 0;
                while (sent < perConnection.size() * sizeof(std::uint64_t)) {
                    const ssize_t w =
                        ::write(report, bytes + sent, perConnection.size() * sizeof(std::uint64_t) - sent);
                    if (w <= 0)
                        ::_exit(0);
                    sent += static_cast<std::size_t>(w);
                }
            }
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
        bindAddress = "127.0.0.1";
        return StartSocketThread("bench-port");
    }
    void Join() { JoinSocketThread(5000); }
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override {
        std::lock_guard<std::mutex> g(m_);
        accepted_.push_back(c.socket);
        descriptors_.push_back(c.fd);
    }
    // The server's ends of the connections, for the minimal sender.
    std::vector<int> Descriptors() {
        std::lock_guard<std::mutex> g(m_);
        return descriptors_;
    }
    std::vector<sk::ConnId> Accepted() {
        std::lock_guard<std::mutex> g(m_);
        return accepted_;
    }
    // What the main worker thread did before: each line written with its own send, the
    // connections lock held across the pass.
    void SendLineByLine(std::vector<mobgate::SocketLine>& lines) {
        std::lock_guard<std::recursive_mutex> g(ConnectionsLock());
        for (const auto& l : lines) {
            if (!l.to) {
                WriteOutBufferUTF8(l.socket, l.Text());
                continue;
            }
            for (sk::ConnId id : *l.to) WriteOutBufferUTF8(id, l.Text());
        }
        lines.clear();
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

// The least a server can do with a tick's output: each connection's bytes with one send, on
// the descriptors as they are (non-blocking), coming back for what a full socket left.
void MinimalSend(const std::vector<int>& fds, const std::vector<std::string>& bytes) {
    std::vector<std::size_t> left;
    std::vector<std::size_t> sent(fds.size(), 0);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (bytes[i].empty())
            continue;
        const ssize_t n = ::send(fds[i], bytes[i].data(), bytes[i].size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent[i] = static_cast<std::size_t>(n);
        if (sent[i] < bytes[i].size())
            left.push_back(i);
    }
    while (!left.empty()) {
        std::vector<std::size_t> still;
        for (std::size_t i : left) {
            const ssize_t n = ::send(fds[i], bytes[i].data() + sent[i], bytes[i].size() - sent[i],
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent[i] += static_cast<std::size_t>(n);
            if (sent[i] < bytes[i].size())
                still.push_back(i);
        }
        left.swap(still);
        if (!left.empty())
            std::this_thread::yield();
    }
}

void DistributionTickSent(benchmark::State& state) {
    const bool lineByLine = state.range(0) != 0;
    const char* given = std::getenv("DORVIK_BENCH_DRIVERS");
    const int kDrivers = given && *given ? std::atoi(given) : 10000;
    sk::SetAdvancedLog(-1);
    ::signal(SIGPIPE, SIG_IGN);
    bench::RaiseOpenFileLimit();
    sys::Event shutdown(sys::ResetMode::kManual);
    SendingPort port;
    if (!port.Start(&shutdown)) {
        state.SkipWithError("the port did not start");
        return;
    }
    while (port.BoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Drivers drivers(port.BoundPort(), kDrivers);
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
    s.ZakazDistributionList.push_back(Circle());
    mobgate::ZakazTypeRecord type;
    type.UniKey = 1;
    s.ZakazTypeList.push_back(type);
    for (int i = 1; i <= kDrivers; ++i) {
        mobgate::DriverRecord d;
        d.UniKey = i;
        d.Socket = connections[static_cast<std::size_t>(i - 1)];
        d.Car = i;
        d.CarType = 1;
        d.Zone = 1 + i % kZones;
        d.Queue = i / kZones;
        d.isOnline = true;
        s.Drivers.push_back(d);
    }
    int next = 1;
    auto addOrders = [&](int n) {
        for (int i = 0; i < n; ++i, ++next) {
            mobgate::ZakazRecord z;
            z.UniKey = next;
            z.ZAKAZPLACE = 14;
            z.ZAKAZ_TYPE = 1;
            z.ZoneFrom = 1 + next % kZones;
            z.StreetFrom = "Ленина ул.";
            z.Price = "250";
            s.Orders.Append(z);
        }
    };
    std::unordered_map<sk::ConnId, std::size_t> indexOf;
    for (std::size_t i = 0; i < connections.size(); ++i) indexOf[connections[i]] = i;
    const std::vector<int> fds = port.Descriptors();
    std::vector<std::uint64_t> expectedPer(connections.size(), 0);
    std::uint64_t expected = 0;
    bool lost = false;
    // The tick, then its lines sent to the real connections until the last byte is in, and
    // the same bytes from the minimal sender: every other tick the minimal sender goes first,
    // so that neither always finds the drivers' reader awake from the other's bytes.
    bool minimalFirst = false;
    auto tick = [&](double& tickMs, double& sendMs, double& minimalMs) {
        auto start = std::chrono::steady_clock::now();
        s.ProcessTaskZakazQueue();
        tickMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::string> perConnection(connections.size());
        for (const auto& l : s.OutLines) {
            if (l.to) {
                for (sk::ConnId id : *l.to) perConnection[indexOf.at(id)].append(l.Text());
            } else {
                perConnection[indexOf.at(l.socket)].append(l.Text());
            }
        }
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < perConnection.size(); ++i) {
            bytes += perConnection[i].size();
            expectedPer[i] += 2 * perConnection[i].size();
        }
        port.OutLines.swap(s.OutLines);
        s.OutLines.clear();
        auto server = [&] {
            const auto from = std::chrono::steady_clock::now();
            expected += bytes;
            if (lineByLine)
                port.SendLineByLine(port.OutLines);
            else
                port.ProcessSocketOutData();
            if (!drivers.WaitFor(expected))
                lost = true;
            sendMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        };
        auto minimalSender = [&] {
            const auto from = std::chrono::steady_clock::now();
            expected += bytes;
            MinimalSend(fds, perConnection);
            if (!drivers.WaitFor(expected))
                lost = true;
            minimalMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        };
        if (minimalFirst) {
            minimalSender();
            server();
        } else {
            server();
            minimalSender();
        }
        minimalFirst = !minimalFirst;
        return bytes;
    };
    // Orders arrive over the first offer time, as they do in an office.
    for (int t = 0; t < 20 && !lost; ++t) {
        addOrders(50);
        double a = 0, b = 0, c = 0;
        tick(a, b, c);
        ++now;
    }
    std::vector<double> computing, sending, minimal, ratio;
    std::uint64_t lines = 0;
    for (auto _ : state) {
        if (lost)
            break;
        double tickMs = 0, sendMs = 0, minimalMs = 0;
        lines = tick(tickMs, sendMs, minimalMs);
        computing.push_back(tickMs);
        sending.push_back(sendMs);
        minimal.push_back(minimalMs);
        ratio.push_back(minimalMs > 0 ? sendMs / minimalMs : 0);
        state.SetIterationTime((tickMs + sendMs) / 1000);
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
    auto spread = [&](std::vector<double>& v, const std::string& name) {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        state.counters[name + "_min"] = v.front();
        state.counters[name + "_median"] = v[v.size() / 2];
        state.counters[name + "_max"] = v.back();
    };
    // Goals: the computation under 20 ms, the send at most 1.2 times the minimal sender's.
    spread(computing, "compute_ms");
    spread(sending, "send_ms");
    spread(minimal, "minimal_send_ms");
    spread(ratio, "send_ratio");
    state.counters["goal_compute_ms"] = 20;
    state.counters["goal_send_ratio"] = 1.2;
    state.counters["bytes_per_tick"] = static_cast<double>(lines);
    state.counters["orders"] = static_cast<double>(s.Orders.size());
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
    sk::Sql().SetSettings(sk::SqlSettings::ForDatabase(tdb.def()));
    sk::Sql().SqlInit();
    auto server = std::make_unique<mobgate::k_mobgate>();
    server->GetNewZakazFromDataBase();
    int round = 0;
    for (auto _ : state) {
        if (changing) {
            state.PauseTiming();
            conn->exec("UPDATE base SET FullTrace = ? WHERE UniKey % 10 = 0",
                       {db::Value("Ленина, круг " + std::to_string(++round))});
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(server->GetNewZakazFromDataBase());
    }
    state.counters["orders"] = static_cast<double>(server->Orders.size());
    sk::Sql().SqlDone();
}

}  // namespace

BENCHMARK(DistributionTickSent)
    ->ArgName("line_by_line")
    ->Arg(0)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DistributionTickSent)
    ->ArgName("line_by_line")
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, SQLite, db::Backend::SQLite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, PostgreSQL, db::Backend::PostgreSQL)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
