// A 200-zone city: the price matrix of 40,000 routes opened by the zones directory and
// sorted by a click on a column title, offscreen on SQLite (goal: under 300 ms each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "database/procedures/codes/zone_up.h"
#include "database/testsupport/testdb.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/geography/zones.h"
#include "platform/db/call.h"

namespace {

using namespace dorvik;

// Members are destroyed in reverse order, so the data module goes before the test database.
struct City {
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<desktop::TDM> dm;
};

// Filled once, on the first call. It also points the shared DbLink() at the test database, so a
// benchmark must call it before it makes a frame or runs a query.
City& TheCity() {
    static City city = [] {
        City c;
        c.db = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, false);
        auto conn = c.db->connect();
        // One transaction holds all 40,200 inserts; without it SQLite would commit each one
        // separately.
        db::Transaction t(*conn);
        for (int z = 1; z <= 200; ++z)
            conn->exec("INSERT INTO Zone (UniKey, NAMEZONE) VALUES (?, ?)",
                       {db::Value(z), db::Value("Зона " + std::to_string(z))});
        // Every ordered pair gets a route, a zone to itself included. Coefficients run from 1.00
        // to 2.92 in 97 steps, so many routes tie when sorted; a = b = 1 gives 1 + 48 / 50.0 =
        // 1.96.
        for (int a = 1; a <= 200; ++a)
            for (int b = 1; b <= 200; ++b)
                conn->exec(
                    "INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, Price, KmBetweenZone, MinBetweenZone) VALUES "
                    "(?, ?, ?, ?, ?)",
                    {db::Value(a), db::Value(b),
                     db::Value(db::Currency::FromDouble(1 + ((a * 31 + b * 17) % 97) / 50.0)),
                     db::Value(0.5 + ((a + b) % 40)), db::Value((a + b) % 60)});
        // Must come before OpenConnection below, since another connection does not see uncommitted
        // rows.
        t.commit();
        c.dm = std::make_unique<desktop::TDM>();
        dorvik::desktop::DbLink().def = c.db->def();
        dorvik::desktop::DbLink().OpenConnection();
        return c;
    }();
    return city;
}

void BM_OpenMatrix(benchmark::State& state) {
    TheCity();
    desktop::TFrameZoneRange f;
    for (auto _ : state) {
        // The frame is made once outside the loop, so this times the reload alone.
        f.Refresh();
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_OpenMatrix)->Unit(benchmark::kMillisecond);

// The list code alone, without the grid.
void BM_MatrixQuery(benchmark::State& state) {
    TheCity();
    for (auto _ : state) {
        db::Call q("zone_up");
        q.set("@R", proc::zone_up::Routes).set("@Price", 10.0).set("@UniKey", 1).set("@SelectOrder", "");
        benchmark::DoNotOptimize(dorvik::desktop::DbLink().conn().open(q).recordCount());
    }
}
BENCHMARK(BM_MatrixQuery)->Unit(benchmark::kMillisecond);

void BM_SortMatrixByTitle(benchmark::State& state) {
    TheCity();
    desktop::TFrameZoneRange f;
    f.Refresh();
    // The frame keeps its sort state between iterations, so the reported mean mixes both sorted
    // orders with the unsorted one.
    for (auto _ : state) {
        f.titleClicked(4);  // the coefficient: ascending, descending, none in turn
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_SortMatrixByTitle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen in the environment is kept. This has to precede QApplication, which picks
    // its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before the benchmarks create their frames. It takes Qt's own options out of
    // argc and argv, leaving the rest to the benchmark library.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
