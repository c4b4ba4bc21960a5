// The drivers' server's two periodic passes over the orders:
// - one distribution tick with 1,000 orders in distribution and 10,000 drivers online in
//   50 zones (goal: median under 20 ms; the worst tick, when many offers end at once, is
//   reported as "worst_ms");
// - one refresh of 5,000 active orders from the database, unchanged (goal: under 100 ms
//   on SQLite) and with a tenth of them changed, on each backend.
//
//   build/bin/distribution_bench
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/distribution_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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

void DistributionTick(benchmark::State& state) {
    sk::SetAdvancedLog(-1);
    std::int64_t now = db::DateTime::FromCivil(2026, 1, 1, 12).secs;
    db::SetClock([&now] { return db::DateTime{now}; });
    auto server = std::make_unique<mobgate::k_mobgate>();
    mobgate::k_mobgate& s = *server;
    s.ZakazDistributionList.push_back(Circle());
    mobgate::ZakazTypeRecord type;
    type.UniKey = 1;
    s.ZakazTypeList.push_back(type);
    for (int i = 1; i <= 10000; ++i) {
        mobgate::DriverRecord d;
        d.UniKey = i;
        d.Socket = static_cast<sk::ConnId>(i);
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
    // Orders arrive over the first offer time, as they do in an office.
    for (int t = 0; t < 20; ++t) {
        addOrders(50);
        s.ProcessTaskZakazQueue();
        s.OutLines.clear();
        ++now;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.ProcessTaskZakazQueue();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        s.OutLines.clear();
        ++now;
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
    }
    state.counters["orders"] = static_cast<double>(s.Orders.size());
    db::SetClock(nullptr);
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

BENCHMARK(DistributionTick)->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, SQLite, db::Backend::SQLite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrdersRefresh, PostgreSQL, db::Backend::PostgreSQL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
