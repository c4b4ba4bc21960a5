// The drivers list of an office with 10,000 drivers, offscreen on SQLite: opening the list
// and a title click that sorts it (goal: each under 200 ms).
#include <benchmark/benchmark.h>
#include "bench/desktop_office.h"

#include <QApplication>
#include <memory>

#include "database/testsupport/testdb.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/dm.h"
#include "desktop/drivers/drivers_frame.h"
#include "platform/db/connection.h"

namespace {

using namespace dorvik;
using namespace dorvik::desktop;

using bench::Office;

// Filled on the first call and shared by both benchmarks; each calls it before its loop, which
// keeps the filling out of the measured time.
Office& TheOffice() {
    static Office o = bench::FilledOffice([](db::Connection& c) {
        for (int i = 0; i < 10000; ++i) {
            // 7919 shares no factor with 10000, so each surname number from 0 to 9999 occurs once
            // and out of key order: i = 1 gives 7919, i = 2 gives 5838.
            c.exec(
                "INSERT INTO DRIVERS (FA, IM, OT, JLogin, GOV_NUMBER, TaxiNum, ZALOGSUMMA, v_state, "
                "DateUpdate) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {db::Value("Водитель" + std::to_string((i * 7919) % 10000)), db::Value("Имя"),
                 db::Value("Отчество"), db::Value("login" + std::to_string(i)),
                 db::Value("А" + std::to_string(i) + "ВС"), db::Value(100 + i),
                 db::Value(db::Currency::FromDouble(i % 5000)), db::Value(i % 10 == 0 ? 1 : 0),
                 db::Value(db::DateTime::FromCivil(2026, 1, 1))});
            // Driver i + 1 is the driver just inserted only while keys are handed out from 1 in
            // insertion order. The minus applies before the remainder, so SumBegin stays between 0
            // and -299: i = 301 gives -1.
            c.exec(
                "INSERT INTO BalanceSheet (Driver, DateBegin, DateEnd, SumBegin, SumEnd) VALUES (?, ?, ?, ?, "
                "?)",
                {db::Value(i + 1), db::Value(db::DateTime::FromCivil(2026, 1, 1)),
                 db::Value(db::DateTime::FromCivil(2026, 2, 1)),
                 db::Value(db::Currency::FromDouble(-i % 300)), db::Value(db::Currency::FromDouble(0))});
        }
    });
    return o;
}

void BM_OpenDriversList(benchmark::State& state) {
    TheOffice();
    for (auto _ : state) {
        // Built anew in each iteration, so the time includes the frame's construction and
        // destruction.
        TFrameDrivers f;
        f.InitFrame(false);
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_OpenDriversList)->Unit(benchmark::kMillisecond);

void BM_SortDriversListByTitle(benchmark::State& state) {
    TheOffice();
    TFrameDrivers f;
    // Opened outside the loop, so only the clicks are timed; each starts from the state the last
    // one left.
    f.InitFrame(false);
    int section = 2;  // surname
    for (auto _ : state) {
        f.titleClicked(section);
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_SortDriversListByTitle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreen(argc, argv);
}
