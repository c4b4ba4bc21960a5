// The passengers' web port of the drivers' server with 10,000 passengers' applications
// connected and idle, the program run as a child process on loopback against an SQLite
// demo database; the benchmark is the passengers.
//
// - what the idle passengers cost the main worker thread (their keep-alives included);
//   goal: under 5 % of a core;
// - GETS and GETPRICE (prices by zones) round trips with them connected; goal: p99 under
//   10 ms;
// - 64 route prices at once with the map service answering after 200 ms: GETS round trips
//   meanwhile (goal: p99 under 10 ms), and how many route measurements ran at once (goal:
//   never more than the price workers, 8).
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_cpu.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/stub_http_server.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::Percentiles;
using bench::SendAll;
using bench::ThreadTicks;

namespace {

constexpr int kIdle = 10000;
constexpr int kIdleWindowSeconds = 30;
constexpr int kPriceWorkers = 8;
constexpr int kBurst = 64;
// At one map call a price, 8 workers held 200 ms each finish at most 40 prices a second, so a
// burst of 64 keeps them all busy and leaves others queued.
constexpr int kMapDelayMs = 200;

using Clock = std::chrono::steady_clock;

// A request is one line of JSON, and the line end is what completes it.
const std::string kNoop = "{\"CMD\":\"NOOP\"}\r\n";
const std::string kGets = "{\"CMD\":\"GETS\",\"STREET\":\"Ле\",\"COUNT\":\"20\"}\r\n";
// Mira 7 (zone 3) to Mira 16 (zone 4) of the demo city.
const std::string kZonePrice =
    "{\"CMD\":\"GETPRICE\",\"LPSRC\":\"1\",\"Address\":[{\"Address\":\"Мира пр.\",\"House\":\"7\"},"
    "{\"Address\":\"Мира пр.\",\"House\":\"16\"}]}\r\n";
const std::string kRoutePrice =
    "{\"CMD\":\"GETPRICE\",\"RATE\":\"1\",\"Address\":[{\"LAT\":\"50\",\"LON\":\"30\"},{\"LAT\":\"51\","
    "\"LON\":\"31\"}]}\r\n";

// The idle passengers, played by one thread: each sends a keep-alive once a minute (the
// server closes a connection silent for two minutes) and reads whatever comes.
class IdleFleet {
  public:
    IdleFleet() : epollFd_(::epoll_create1(0)) {}
    // The thread is joined before the sockets are closed, since Run still uses them. It is not
    // joinable when Office gave up before Start.
    ~IdleFleet() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : fds_) ::close(fd);
        ::close(epollFd_);
    }
    // Takes ownership of the descriptor. Call it only before Start: `fds_` has no lock and Run
    // reads it.
    void Add(int fd) {
        bench::WatchReadable(epollFd_, fd);
        fds_.push_back(fd);
    }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    long Closed() const { return closed_; }
    std::size_t Size() const { return fds_.size(); }

  private:
    void Run() {
        std::size_t next = 0;
        auto due = Clock::now();
        epoll_event events[256];
        char buf[4096];
        while (!stop_) {
            // The 10 ms limit lets the loop notice `stop_` and the next keep-alive turn even when
            // nothing arrives.
            const int n = ::epoll_wait(epollFd_, events, 256, 10);
            for (int i = 0; i < n; ++i) {
                const ssize_t got = ::recv(events[i].data.fd, buf, sizeof buf, 0);
                // A closed socket would be reported readable again and again, so it leaves the
                // epoll set. Its descriptor stays open in `fds_` until the destructor, so the
                // number cannot be reused meanwhile.
                if (got == 0) {
                    ++closed_;
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, events[i].data.fd, nullptr);
                }
            }
            // 1/600 of the fleet every 100 ms: each once a minute.
            if (Clock::now() >= due) {
                // Advancing from the planned time, not from now, lets a late turn be caught up on
                // the next passes.
                due += std::chrono::milliseconds(100);
                // For 10,000 connections the share is 16, so a full round takes 625 turns, or 62.5
                // seconds, well inside the server's two minutes. A fleet under 600 still sends one
                // a turn.
                const std::size_t share = std::max<std::size_t>(1, fds_.size() / 600);
                for (std::size_t k = 0; k < share && !fds_.empty(); ++k)
                    SendAll(fds_[next++ % fds_.size()], kNoop);
            }
        }
    }

    int epollFd_;
    std::vector<int> fds_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Written by the fleet's thread and read by the benchmarks; it only grows.
    std::atomic<long> closed_{0};
};

// The whole set-up shared by the benchmarks: stub map service, database, server process and idle
// fleet. An empty `failure` means the constructor got to its end; otherwise `fleet` may be null.
struct Office {
    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<test::StubHttpServer> map;
    std::atomic<int> mapInside{0}, mapPeak{0};
    std::unique_ptr<bench::ChildInFolder> server;
    pid_t pid = -1;
    int webPort = 0;
    std::string failure;
    std::unique_ptr<IdleFleet> fleet;

    // The order matters: the map's address goes into the library's settings and the web port into
    // the database, both before the server starts, and the fleet connects only once the server
    // answers.
    Office() {
        // Comes before the server is started, because a child process inherits the limit and needs
        // as many sockets as this one.
        bench::RaiseOpenFileLimit();
        map = std::make_unique<test::StubHttpServer>([this](const std::string& target) {
            const int now = ++mapInside;
            // Raises the peak without a lock. A failed exchange reloads `peak`, so if handlers
            // with 6 and 7 race over a peak of 5 and 7 wins, the other sees 7 and stops.
            for (int peak = mapPeak.load(); now > peak && !mapPeak.compare_exchange_weak(peak, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kMapDelayMs));
            --mapInside;
            // The OSRM request of the map library has "/route/" in its path. The reply is 12,500
            // metres and 900 seconds.
            if (target.find("/route/") != std::string::npos)
                return test::StubReply{200, R"({"code":"Ok","routes":[{"distance":12500,"duration":900}]})",
                                       false};
            return test::StubReply{404, "", false};
        });
        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
        webPort = test::FreeLoopbackPort();
        {
            // The block releases this connection before the server opens the same database.
            auto c = database->connect();
            c->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = ?, WEB_CALC_PRICE_TYPE = 1", {db::Value(webPort)});
            c->exec(
                "UPDATE Rates SET KmIncluded = 2, OneKmHourPrice = 10, PriceLanding = 50 WHERE UniKey = 1");
        }
        server = std::make_unique<bench::ChildInFolder>("web-bench");
        // The map library beside the program, pointed at the stub map service.
        server->Copy(K_CARTOGRAPH_PATH, "libk_cartograph.so");
        // The library's time-out of 5000 ms is far above the stub's 200 ms, so the delay alone
        // does not fail a route.
        server->Write("k_cartograph.ini", "[services]\nosrmurl=" + map->BaseUrl() + "\nTimeoutMs=5000\n");
        server->Start(K_MOBGATE_PATH,
                      "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database->def().dataSource +
                          "\nSaveQueueCount=2\nUpdateServerPropertiesInterval=2\n[MAIN]\nPort=" +
                          std::to_string(test::FreeLoopbackPort()) +
                          "\nAdvancedLog=0\nlocale=C\nWebPriceThreads=" + std::to_string(kPriceWorkers) +
                          "\n");
        pid = server->pid;
        // Up when the streets are in.
        bool up = false;
        // Up to 600 tries with 100 ms between them, so a slow start gets at least a minute.
        // Accepting a connection is not enough: the reply must already name a street.
        for (int tries = 0; tries < 600 && !up; ++tries) {
            int fd = Connect(webPort);
            if (fd >= 0) {
                SendAll(fd, kGets);
                up = bench::ReadLine(fd).find("Ленина") != std::string::npos;
                ::close(fd);
            }
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!up) {
            failure = "the web port never answered GETS";
            return;
        }
        fleet = std::make_unique<IdleFleet>();
        for (int i = 0; i < kIdle; ++i) {
            int fd = Connect(webPort);
            if (fd < 0) {
                failure = "connection " + std::to_string(i) + " refused";
                return;
            }
            fleet->Add(fd);
        }
        // Keep-alives start only now, so all the connections have to be made within the two
        // minutes the server tolerates silence.
        fleet->Start();
    }
    // The passengers leave first, then the server stops; the database and the map service it uses
    // are destroyed after it, with the other members.
    ~Office() {
        fleet.reset();
        server.reset();
    }
    // Checks `failure` before touching `fleet`, which is null after an early failure. One lost
    // passenger makes every later benchmark skip, because the measurement would no longer be of
    // the full fleet.
    bool Ready(benchmark::State& state) const {
        if (!failure.empty())
            state.SkipWithError(failure.c_str());
        else if (fleet->Closed() > 0)
            state.SkipWithError("idle passengers were disconnected");
        return failure.empty() && fleet->Closed() == 0;
    }
    // Sets the price method and waits until the server says it uses it.
    bool UseMethod(int method) {
        // The server is not told directly; it takes the value from the database in its own time,
        // hence the polling below, 100 tries 200 ms apart.
        database->connect()->exec("UPDATE PROPERTIES SET WEB_CALC_PRICE_TYPE = ?", {db::Value(method)});
        // Compared as text, so the spaces around the colon must match the way the server writes
        // its JSON.
        const std::string want = "\"WEB_CALC_PRICE_TYPE\" : \"" + std::to_string(method) + "\"";
        for (int tries = 0; tries < 100; ++tries) {
            int fd = Connect(webPort);
            SendAll(fd, "{\"CMD\":\"PROP\"}\r\n");
            const bool ok = bench::ReadLine(fd).find(want) != std::string::npos;
            ::close(fd);
            if (ok)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
};

// Built by the first benchmark that asks and kept until the process exits, so the others reuse the
// same server and connections.
Office& TheOffice() {
    static Office office;
    return office;
}

// Microseconds from before the send to the end of the reply line. The connection must have no
// other request outstanding, or the line read could answer that one.
double RoundTrip(int fd, const std::string& line, std::string& reply) {
    auto t0 = Clock::now();
    SendAll(fd, line);
    reply = bench::ReadLine(fd);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void BM_IdleCost10000Passengers(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state))
        return;
    const long hz = ::sysconf(_SC_CLK_TCK);
    for (auto _ : state) {
        // The thread is found by name, so this must match what the server calls its main thread.
        const long before = ThreadTicks(o.pid, "mobgate-main");
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleWindowSeconds));
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        const long after = ThreadTicks(o.pid, "mobgate-main");
        // Ticks become seconds through `hz`, then a share of the time really slept. At 100 ticks a
        // second, the goal of 5 % over 30 seconds is 150 ticks.
        state.counters["main_thread_cpu_pct"] =
            100.0 * static_cast<double>(after - before) / static_cast<double>(hz) / secs;
        state.counters["passengers"] = static_cast<double>(o.fleet->Size());
        state.counters["disconnected"] = static_cast<double>(o.fleet->Closed());
    }
}
// One iteration is a whole 30-second window; further ones would overwrite the counters.
BENCHMARK(BM_IdleCost10000Passengers)->Iterations(1)->Unit(benchmark::kSecond);

// Sends one line repeatedly on a single connection. Each reply must contain `expect`, so a quick
// error answer stops the run and is not counted as a good time.
void RoundTrips(benchmark::State& state, const std::string& line, const char* expect) {
    Office& o = TheOffice();
    if (!o.Ready(state))
        return;
    // Set each time because the server is shared and the burst benchmark leaves method 3 behind.
    if (!o.UseMethod(1)) {
        state.SkipWithError("the price method did not change");
        return;
    }
    int fd = Connect(o.webPort);
    std::vector<double> micros;
    for (auto _ : state) {
        std::string reply;
        const double us = RoundTrip(fd, line, reply);
        if (reply.find(expect) == std::string::npos) {
            state.SkipWithError(("unexpected reply: " + reply).c_str());
            break;
        }
        micros.push_back(us);
        // Manual time is in seconds: 250 microseconds are passed as 0.00025. The reply check stays
        // out of the result.
        state.SetIterationTime(us / 1e6);
    }
    ::close(fd);
    Percentiles(state, micros);
}

void BM_GetsWith10000Idle(benchmark::State& state) {
    RoundTrips(state, kGets, "\"STREETS\"");
}
// With 2000 samples the p99 rests on the slowest 20.
BENCHMARK(BM_GetsWith10000Idle)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ZonePriceWith10000Idle(benchmark::State& state) {
    RoundTrips(state, kZonePrice, "\"RES\":\"0\"");
}
BENCHMARK(BM_ZonePriceWith10000Idle)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// 64 applications ask a route price at once, again as soon as each answer comes, while
// one more keeps asking for streets.
void BM_RoutePriceBurstKeepsStreetsQuick(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.Ready(state))
        return;
    if (!o.UseMethod(3)) {
        state.SkipWithError("the price method did not change");
        return;
    }
    for (auto _ : state) {
        // Cleared so that the peak belongs to this burst alone.
        o.mapPeak = 0;
        std::atomic<bool> stop{false};
        std::atomic<long> prices{0}, failed{0};
        std::vector<std::thread> askers;
        for (int i = 0; i < kBurst; ++i) {
            // Each asker has its own connection and waits for its answer before asking again, so
            // at most 64 prices are outstanding. The lambda captures locals by reference, so the
            // threads must be joined before the iteration ends.
            askers.emplace_back([&] {
                int fd = Connect(o.webPort);
                while (!stop) {
                    std::string reply;
                    RoundTrip(fd, kRoutePrice, reply);
                    if (reply.find("\"RES\":\"0\"") != std::string::npos)
                        ++prices;
                    else
                        ++failed;
                }
                ::close(fd);
            });
        }
        int fd = Connect(o.webPort);
        std::vector<double> micros;
        const auto end = Clock::now() + std::chrono::seconds(5);
        // The pause of 2 ms between requests caps this at about 2500 samples in the 5 seconds.
        while (Clock::now() < end) {
            std::string reply;
            micros.push_back(RoundTrip(fd, kGets, reply));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd);
        // Set after the last street request, so the load lasts through the whole measurement.
        // Askers finish the request they are in, and the joins make both counts final before they
        // are reported.
        stop = true;
        for (auto& t : askers) t.join();
        Percentiles(state, micros, "gets_");
        state.counters["route_prices"] = static_cast<double>(prices);
        state.counters["refused_or_failed"] = static_cast<double>(failed);
        // Reported beside the number of workers for comparison; a higher peak does not fail the
        // run.
        state.counters["map_calls_at_once_max"] = o.mapPeak.load();
        state.counters["price_workers"] = kPriceWorkers;
    }
}
BENCHMARK(BM_RoutePriceBurstKeepsStreetsQuick)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
