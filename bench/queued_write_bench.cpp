// Pace of the services' queued writes: how many of the drivers' real writes a second (their
// order states, P_Drivers_Actions 23, and their saved positions, P_Drivers_Actions 45) the
// SQL workers carry from SendCommandToDataBase into the database, beside a minimal client
// that runs the same calls on one connection in one transaction per 100 (the ceiling).
// The writes are queued as an outage leaves them, all at once; a refresh reader reads the
// active orders every 2 s meanwhile, as the drivers' server does.
//
// Three databases: SQLite; the PostgreSQL test server (no fsync); and a durable PostgreSQL
// of the bench's own (fsync and synchronous_commit on) whose every commit waits
// DORVIK_BENCH_COMMIT_DELAY_US (10,000) as a disk that really flushes does (commit_delay with
// commit_siblings 0; the bench prints what a lone commit really waits).
// Goal, on each: at least 1,000 writes a second and at least half the reference, medians of
// DORVIK_BENCH_ROUNDS (3) rounds of DORVIK_BENCH_WRITES (6,000) writes; a median that misses
// is printed NOT MET. Checked: every write landed (every order closed, every position row).
//
//   eval "$(scripts/pg-test-cluster start /tmp/pgb)"; taskset -c 6-7 build/bin/queued_write_bench
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_peers.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/sql_settings.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::EnvInt;
using bench::Quantile;
using bench::Spread;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDrivers = 100;
constexpr int kReferenceBatch = 100;
constexpr double kGoalPerSecond = 1000;

// The fleet the writes are about: drivers on the line and an order for every six writes, each
// held by one of them.
struct Fleet {
    long long firstOrder = 0;
    int orders = 0;
    std::vector<long long> drivers;
};

Fleet MakeFleet(db::Connection& c, int orders) {
    Fleet f;
    f.orders = orders;
    db::Transaction tx(c);
    for (int i = 0; i < kDrivers; ++i) {
        const std::string n = std::to_string(i);
        const long long key = c.query(
                                   "INSERT INTO DRIVERS (FA, JLogin, JPassword, TaxiNum, DateUpdate) "
                                   "VALUES (?, ?, ?, ?, ?) RETURNING UniKey",
                                   {db::Value("Bench" + n), db::Value("q" + n), db::Value("p" + n),
                                    db::Value(7000 + i), db::Value(db::Now())})["UniKey"]
                                  .asInt();
        c.exec("INSERT INTO DriversPlace (Driver, isFree, Zone, Queue) VALUES (?, 0, 1, ?)",
               {db::Value(key), db::Value(i + 1)});
        f.drivers.push_back(key);
    }
    for (int i = 0; i < orders; ++i) {
        const long long key =
            c.query(
                 "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, GeoRegion, StreetFrom, HouseFrom, "
                 "Price, "
                 "Rate, FullTrace, Phone, Driver, TAXINUM, DateIn) VALUES (13, 1, 1, 1, 'Вокзальная "
                 "площадь', ?, 220, 1, ?, ?, ?, ?, ?) RETURNING UniKey",
                 {db::Value(std::to_string(i + 1)), db::Value("Вокзальная площадь " + std::to_string(i + 1)),
                  db::Value("+7901" + std::to_string(2000000 + i)),
                  db::Value(f.drivers[static_cast<std::size_t>(i % kDrivers)]),
                  db::Value(7000 + i % kDrivers), db::Value(db::Now())})["UniKey"]
                .asInt();
        if (i == 0)
            f.firstOrder = key;
    }
    tx.commit();
    return f;
}

// What the drivers write while their orders go to their end: each order's three states, a
// position of its driver after each.
std::vector<db::Call> FleetWrites(const Fleet& f, int round) {
    std::vector<db::Call> calls;
    for (int step = 0; step < 3; ++step) {
        const int state = step == 0   ? proc::ZakazPlace::TaxiWaiting
                          : step == 1 ? proc::ZakazPlace::WithClient
                                      : proc::ZakazPlace::Closed;
        for (int i = 0; i < f.orders; ++i) {
            const long long driver = f.drivers[static_cast<std::size_t>(i % kDrivers)];
            db::Call s("P_Drivers_Actions");
            s.set("@R", proc::P_Drivers_Actions::SetOrderState)
                .set("@ZakazPlace", state)
                .set("@Zakaz", f.firstOrder + i)
                .set("@Driver", driver);
            calls.push_back(std::move(s));
            db::Call p("P_Drivers_Actions");
            p.set("@R", proc::P_Drivers_Actions::Position)
                .set("@time", db::Now())
                .set("@lat", 55.75 + 0.0001 * (i + step + round))
                .set("@Driver", driver)
                .set("@lon", 37.61 + 0.0001 * i)
                .set("@alt", 150.0);
            calls.push_back(std::move(p));
        }
    }
    return calls;
}

// Whether every write of a round landed.
bool Landed(db::Connection& c, const Fleet& f, std::size_t writes) {
    const long long closed =
        c.query("SELECT COUNT(*) AS n FROM base WHERE ZAKAZPLACE = ? AND UniKey BETWEEN ? AND ?",
                {db::Value(proc::ZakazPlace::Closed), db::Value(f.firstOrder),
                 db::Value(f.firstOrder + f.orders - 1)})["n"]
            .asInt();
    const long long positions = c.query("SELECT COUNT(*) AS n FROM DriversGPS")["n"].asInt();
    return closed == f.orders && positions == static_cast<long long>(writes / 2);
}

// The drivers' server's orders refresh, on a connection of its own: every active order
// every 2 s while the writes land.
class RefreshReader {
  public:
    explicit RefreshReader(const db::ConnectionDef& def) : def_(def) {
        thread_ = std::thread([this] { Run(); });
    }
    ~RefreshReader() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    int passes() const { return passes_; }

  private:
    void Run() {
        auto c = db::Connection::Open(def_);
        std::unique_lock<std::mutex> g(lock_);
        while (!stop_) {
            g.unlock();
            db::Call call("P_ZakazInfo");
            call.set("@R", proc::P_ZakazInfo::Open);
            auto rs = c->open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
            }
            ++passes_;
            g.lock();
            wake_.wait_for(g, std::chrono::seconds(2), [this] { return stop_; });
        }
    }
    db::ConnectionDef def_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<int> passes_{0};
    std::thread thread_;
};

struct Pace {
    std::vector<double> queued, reference;
    bool allLanded = true;
};

// Writes a second through the layer's queue: all queued at once, timed until the queue is empty.
double ThroughTheQueue(const db::ConnectionDef& def, std::vector<db::Call> calls) {
    sys::Event shutdown(sys::ResetMode::kManual);
    sk::SqlLayer layer;
    layer.SetShutdownEvent(&shutdown);
    sk::SqlSettings s = sk::testing::SqlSettingsFor(def);
    s.saveQueueCount = 2;  // the office's default
    s.queueLimit = 0;
    layer.SetSettings(s);
    layer.SqlInit();
    const auto start = Clock::now();
    for (auto& c : calls) layer.SendCommandToDataBase(std::move(c));
    while (layer.QueueCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    layer.SqlDone();
    return static_cast<double>(calls.size()) / seconds;
}

// The ceiling: the same calls on one connection, one transaction per hundred.
double Reference(const db::ConnectionDef& def, std::vector<db::Call> calls) {
    auto c = db::Connection::Open(def);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls.size(); i += kReferenceBatch) {
        db::Transaction tx(*c);
        for (std::size_t k = i; k < std::min(calls.size(), i + kReferenceBatch); ++k) c->execute(calls[k]);
        tx.commit();
    }
    return static_cast<double>(calls.size()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Milliseconds a lone commit of one row waits.
double CommitWait(db::Connection& c) {
    c.exec("CREATE TABLE IF NOT EXISTS bench_commit (n INTEGER)");
    const int n = 20;
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) c.exec("INSERT INTO bench_commit (n) VALUES (?)", {db::Value(i)});
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
}

Pace Measure(const db::ConnectionDef& def, int writes, int rounds) {
    auto c = db::Connection::Open(def);
    const Fleet fleet = MakeFleet(*c, std::max(1, writes / 6));
    Pace pace;
    for (int round = 0; round < rounds; ++round) {
        // Half the rounds measure the reference first: neither always meets a warm cache.
        for (int which = 0; which < 2; ++which) {
            const bool queued = (which == 0) == (round % 2 == 0);
            c->exec("UPDATE base SET ZAKAZPLACE = " + InSql(proc::ZakazPlace::ToClient) +
                        " WHERE UniKey BETWEEN ? AND ?",
                    {db::Value(fleet.firstOrder), db::Value(fleet.firstOrder + fleet.orders - 1)});
            c->exec("DELETE FROM DriversGPS");
            std::vector<db::Call> calls = FleetWrites(fleet, round);
            const std::size_t n = calls.size();
            double rate = 0;
            {
                RefreshReader refresh(def);
                rate = queued ? ThroughTheQueue(def, std::move(calls)) : Reference(def, std::move(calls));
            }
            if (!Landed(*c, fleet, n)) {
                std::printf("FAILED: %s round %d: not every write landed\n",
                            queued ? "the queue's" : "the reference's", round + 1);
                pace.allLanded = false;
            }
            (queued ? pace.queued : pace.reference).push_back(rate);
        }
    }
    return pace;
}

bool Report(const char* name, const Pace& p) {
    std::vector<double> halfRef;
    for (double r : p.reference) halfRef.push_back(r / 2);
    const double median = Quantile(p.queued, 0.5);
    const double goal = std::max(kGoalPerSecond, Quantile(halfRef, 0.5));
    const bool met = !p.queued.empty() && median >= goal && p.allLanded;
    std::printf("%-28s %24s %24s   goal >= %.0f  %s\n", name, Spread(p.queued, "%.0f").c_str(),
                Spread(p.reference, "%.0f").c_str(), goal, met ? "met" : "NOT MET");
    std::fflush(stdout);
    return met;
}

}  // namespace

int main() {
    const int rounds = std::max(1, EnvInt("DORVIK_BENCH_ROUNDS", 3));
    const int writes = std::max(6, EnvInt("DORVIK_BENCH_WRITES", 6000));
    const int delayUs = std::max(0, EnvInt("DORVIK_BENCH_COMMIT_DELAY_US", 10000));
    const fs::path logDir = fs::temp_directory_path() / ("queued-write-bench-" + std::to_string(::getpid()));
    fs::create_directories(logDir);
    // The office's day log at the level the drivers' server ran at in the field.
    sk::GlobalLog().Open((logDir / "k_bench.log").string());
    sk::SetAdvancedLog(2);

    std::printf(
        "%d rounds of %d writes (order states and positions, half each), %d drivers; the machine is "
        "shared\n",
        rounds, writes, kDrivers);
    std::printf("%-28s %24s %24s\n", "writes a second", "the queue (2 workers)", "batched client (ceiling)");
    std::printf("%-28s %24s %24s\n", "", "min / median / max", "min / median / max");
    std::fflush(stdout);
    bool ok = true;
    {
        test::TestDatabase sqlite(db::Backend::SQLite);
        ok &= Report("SQLite", Measure(sqlite.def(), writes, rounds));
    }
    if (test::PostgresAvailable()) {
        test::TestDatabase pg(db::Backend::PostgreSQL);
        ok &= Report("PostgreSQL, no fsync", Measure(pg.def(), writes, rounds));
    } else {
        std::printf("%-28s NOT RUN: no PostgreSQL test server (DORVIK_TEST_PG_* not set)\n",
                    "PostgreSQL, no fsync");
        ok = false;
    }
    if (std::getenv("DORVIK_TEST_PG_BINDIR") != nullptr) {
        test::PrivatePostgres durable(true);
        double wait = 0;
        {
            auto c = db::Connection::Open(durable.def());
            // One statement at a time: ALTER SYSTEM runs outside any transaction.
            c->exec("ALTER SYSTEM SET commit_delay = " + std::to_string(delayUs));
            c->exec("ALTER SYSTEM SET commit_siblings = 0");
            c->query("SELECT pg_reload_conf()");
            // The reload reaches the server's sessions when they next take a command.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            wait = CommitWait(*db::Connection::Open(durable.def()));
        }
        char name[64];
        std::snprintf(name, sizeof name, "PostgreSQL, durable");
        std::printf(
            "(durable: fsync and synchronous_commit on, commit_delay %d us; a lone commit waits %.1f ms)\n",
            delayUs, wait);
        ok &= Report(name, Measure(durable.def(), writes, rounds));
    } else {
        std::printf("%-28s NOT RUN: no PostgreSQL binaries (DORVIK_TEST_PG_BINDIR not set)\n",
                    "PostgreSQL, durable");
        ok = false;
    }
    sk::GlobalLog().Close();
    std::error_code ec;
    fs::remove_all(logDir, ec);
    return ok ? 0 : 1;
}
