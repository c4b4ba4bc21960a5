// Throughput of the services' queued writes: how many calls per second the SQL workers
// carry from SendCommandToDataBase into the database, on each backend. The test server
// runs without fsync; the Durable case starts a server of its own with fsync and
// synchronous_commit on, as an office runs it, so each write waits for its commit on disk.
//
//   build/bin/queued_write_bench                 (SQLite only)
//   eval "$(scripts/pg-test-cluster start /tmp/pgb 55499)"; build/bin/queued_write_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "database/testsupport/testdb.h"
#include "platform/db/catalogue.h"
#include "platform/db/schema.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

using namespace dorvik;

namespace {

// The one operation code of the bench's own procedure: a row like a driver's state change.
enum BenchCode : int { WriteState = 1 };

void BenchBody(db::ProcContext& p) {
    p.db.exec("INSERT INTO BENCH_WRITES (Zakaz, Driver, Txt) VALUES (?, ?, ?)",
              {p.in("@Zakaz"), p.in("@Driver"), p.in("@Txt")});
}

const db::RegisterProcedure reg{
    {"P_BenchWrite",
     {{"@R", db::Type::Int}, {"@Zakaz", db::Type::Int}, {"@Driver", db::Type::Int}, {"@Txt", db::Type::Text}},
     BenchBody,
     db::Codes{.writes = {WriteState}}}};

void RunQueuedWrites(benchmark::State& state, const db::ConnectionDef& def) {
    auto check = db::Connection::Open(def);
    check->execScript(
        db::TranslateSchema("DROP TABLE IF EXISTS BENCH_WRITES; CREATE TABLE BENCH_WRITES (UniKey @KEY, "
                            "Zakaz INTEGER, Driver INTEGER, "
                            "Txt TEXT);",
                            check->backend()));
    sk::SetAdvancedLog(0);
    sys::Event shutdown(sys::ResetMode::kManual);
    sk::SqlLayer layer;
    layer.SetShutdownEvent(&shutdown);
    sk::SqlSettings s = sk::SqlSettings::ForDatabase(def);
    s.saveQueueCount = static_cast<int>(state.range(0));
    layer.SetSettings(s);
    layer.SqlInit();
    const int batch = 1000;
    long long total = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            db::Call c("P_BenchWrite");
            c.set("@R", WriteState).set("@Zakaz", i).set("@Driver", 7).set("@Txt", "state 23");
            layer.SendCommandToDataBase(std::move(c));
        }
        while (layer.QueueCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        total += batch;
    }
    state.counters["writes/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    layer.SqlDone();
}

void QueuedWrites(benchmark::State& state, db::Backend backend) {
    if (backend == db::Backend::PostgreSQL && !test::PostgresAvailable()) {
        state.SkipWithError("no PostgreSQL test server (DORVIK_TEST_PG_* not set)");
        return;
    }
    test::TestDatabase tdb(backend);
    RunQueuedWrites(state, tdb.def());
}

void QueuedWritesDurable(benchmark::State& state) {
    if (!test::PostgresAvailable()) {
        state.SkipWithError("no PostgreSQL binaries (DORVIK_TEST_PG_* not set)");
        return;
    }
    static test::PrivatePostgres durable(true);
    RunQueuedWrites(state, durable.def());
}

}  // namespace

BENCHMARK_CAPTURE(QueuedWrites, SQLite, db::Backend::SQLite)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(QueuedWrites, PostgreSQL, db::Backend::PostgreSQL)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(QueuedWritesDurable)
    ->Name("QueuedWrites/PostgreSQLDurable")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
