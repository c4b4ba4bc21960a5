// The drivers' server's two periodic passes over the orders:
// - one distribution tick with 1,000 orders in distribution and 10,000 drivers online in
//   50 zones, timed whole: the tick, then every line it queued sent to the drivers' real
//   loopback connections (held by a child process that reads them) until the last byte
//   has arrived. The server's way (each connection's lines handed to the socket thread and
//   sent with one send) runs beside the way of a send per line on the main thread, in the
//   same run; min / median / max of the ticks (goal: median under 1 s, the tick's period);
// - one refresh of 5,000 active orders from the database, unchanged (goal: under 100 ms
//   on SQLite) and with a tenth of them changed, on each backend.
//
//   build/bin/distribution_bench
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/distribution_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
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
    Drivers(int port, int count) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Run(port, count, fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        report_ = fds[0];
    }
    ~Drivers() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    // Waits until the drivers have read `total` bytes in all; false when they went away.
    bool WaitFor(std::uint64_t total) {
        while (read_ < total) {
            std::uint64_t v = 0;
            if (::read(report_, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) return false;
            read_ = v;
        }
        return true;
    }
    std::uint64_t Read() const { return read_; }

private:
    static void Run(int port, int count, int report) {
        bench::RaiseOpenFileLimit();
        const int ep = ::epoll_create1(0);
        for (int i = 0; i < count; ++i) {
            const int fd = bench::Connect(port);
            if (fd < 0) ::_exit(1);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        }
        std::uint64_t total = 0;
        epoll_event events[512];
        char buf[65536];
        for (;;) {
            const int n = ::epoll_wait(ep, events, 512, -1);
            const std::uint64_t before = total;
            for (int i = 0; i < n; ++i) {
                for (;;) {
                    const ssize_t got = ::recv(events[i].data.fd, buf, sizeof buf, 0);
                    if (got <= 0) break;
                    total += static_cast<std::uint64_t>(got);
                }
            }
            if (total != before && ::write(report, &total, sizeof total) != sizeof total) ::_exit(0);
        }
    }
    pid_t pid_ = -1;
    int report_ = -1;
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
    }
    std::vector<sk::ConnId> Accepted() {
        std::lock_guard<std::mutex> g(m_);
        return accepted_;
    }
    // What the main worker thread did before: each line written with its own send, the
    // connections lock held across the pass.
    void SendLineByLine(std::vector<mobgate::SocketLine>& lines) {
        std::lock_guard<std::recursive_mutex> g(ConnectionsLock());
        for (const auto& l : lines) WriteOutBufferUTF8(l.socket, l.Text());
        lines.clear();
    }

protected:
    bool HandleLine(sk::ConnId, const std::string&) override { return true; }
    void SocketThread() override {
        if (Serve(*shutdown_)) ShutdownServerSocket();
    }

private:
    sys::Event* shutdown_ = nullptr;
    std::mutex m_;
    std::vector<sk::ConnId> accepted_;
};

void DistributionTickSent(benchmark::State& state) {
    const bool lineByLine = state.range(0) != 0;
    constexpr int kDrivers = 10000;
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
    for (int i = 0; i < 6000 && port.Accepted().size() < kDrivers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<sk::ConnId> connections = port.Accepted();
    if (connections.size() < kDrivers) {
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
    std::uint64_t expected = 0;
    bool lost = false;
    // The tick's lines go to the real connections; the time ends when the last byte is in.
    auto tick = [&](double& tickMs) {
        const auto start = std::chrono::steady_clock::now();
        s.ProcessTaskZakazQueue();
        tickMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (const auto& l : s.OutLines) expected += l.Text().size();
        port.OutLines.swap(s.OutLines);
        s.OutLines.clear();
        if (lineByLine)
            port.SendLineByLine(port.OutLines);
        else
            port.ProcessSocketOutData();
        if (!drivers.WaitFor(expected)) lost = true;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Orders arrive over the first offer time, as they do in an office.
    for (int t = 0; t < 20 && !lost; ++t) {
        addOrders(50);
        double ignored = 0;
        tick(ignored);
        ++now;
    }
    std::vector<double> whole, alone;
    std::size_t lines = 0;
    for (auto _ : state) {
        if (lost) break;
        lines = 0;
        const std::uint64_t before = expected;
        double tickMs = 0;
        const double ms = tick(tickMs);
        lines = static_cast<std::size_t>(expected - before);
        whole.push_back(ms);
        alone.push_back(tickMs);
        state.SetIterationTime(ms / 1000);
        ++now;
    }
    if (lost) state.SkipWithError("the drivers' connections went away");
    auto spread = [&](std::vector<double>& v, const std::string& name) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        state.counters[name + "_min_ms"] = v.front();
        state.counters[name + "_median_ms"] = v[v.size() / 2];
        state.counters[name + "_max_ms"] = v.back();
    };
    spread(whole, "whole");
    spread(alone, "tick");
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
                "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, StreetTo, HouseTo, Price, "
                "Rate, FullTrace, Phone, DateIn) VALUES (1, 1, ?, 'Ленина ул.', ?, 'Садовая ул.', '7', 250, 1, ?, "
                "'+79001112233', ?)",
                {db::Value(1 + i % kZones), db::Value(std::to_string(i)), db::Value("Ленина " + std::to_string(i)),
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

BENCHMARK(DistributionTickSent)->ArgName("line_by_line")->Arg(0)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DistributionTickSent)->ArgName("line_by_line")->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, SQLite, db::Backend::SQLite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, PostgreSQL, db::Backend::PostgreSQL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
