// How long a reading list call takes while another connection writes in a loop: the
// drivers' list of the drivers' server (P_Drivers_Actions @R=53) against drivers logging in
// (@R=43), on each backend. Arg 0 runs the reads alone, arg 1 with a writer committing as
// fast as it can, arg 2 with a slow writer that holds each transaction 20 ms (a program
// saving an order); the median and the 99th percentile of one read are the counters.
//
//   build/bin/read_under_write_bench                 (SQLite only)
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/read_under_write_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"

using namespace dorvik;

namespace {

void ReadUnderWrite(benchmark::State& state, db::Backend backend) {
    if (backend == db::Backend::PostgreSQL && !test::PostgresAvailable()) {
        state.SkipWithError("no PostgreSQL test server (DORVIK_TEST_PG_* not set)");
        return;
    }
    test::TestDatabase tdb(backend, true, true);
    auto reader = tdb.connect();
    std::vector<long long> drivers;
    for (db::Recordset rs = reader->query("SELECT UniKey FROM DRIVERS ORDER BY UniKey"); !rs.eof(); rs.next())
        drivers.push_back(rs["UniKey"].asInt());
    if (drivers.empty()) {
        state.SkipWithError("the demo database has no drivers");
        return;
    }

    std::atomic<bool> stop{false};
    std::atomic<long long> writes{0};
    std::thread writer;
    const bool slow = state.range(0) == 2;
    if (state.range(0) > 0) {
        writer = std::thread([&] {
            auto w = tdb.connect();
            for (std::size_t i = 0; !stop; ++i) {
                db::Transaction tx(*w);
                db::Call login("P_Drivers_Actions");
                login.set("@R", proc::P_Drivers_Actions::Login)
                    .set("@Driver", drivers[i % drivers.size()])
                    .set("@lat", 55.75)
                    .set("@lon", 37.61);
                w->execute(login);
                if (slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                tx.commit();
                ++writes;
            }
        });
    }

    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        db::Call list("P_Drivers_Actions");
        list.set("@R", proc::P_Drivers_Actions::ChangedSince).set("@time", db::DateTime{0});
        benchmark::DoNotOptimize(reader->open(list));
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    stop = true;
    if (writer.joinable())
        writer.join();

    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["writes"] = static_cast<double>(writes.load());
}

}  // namespace

BENCHMARK_CAPTURE(ReadUnderWrite, SQLite, db::Backend::SQLite)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(ReadUnderWrite, PostgreSQL, db::Backend::PostgreSQL)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MinTime(2.0)
    ->UseRealTime();

BENCHMARK_MAIN();
