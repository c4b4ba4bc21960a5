// The money screens of a large office on SQLite: the journal's "Все сегодня" over half a
// million operations (goal: under 50 ms), and the subscriber tree of 20,000 drivers, read
// and built (goal: under 100 ms).
//
//   build/bin/finance_bench
#include <benchmark/benchmark.h>

#include "bench/bulk_fill.h"
#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_Piramide.h"
#include "database/testsupport/testdb.h"
#include "desktop/finance/cash/finance_lists.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"

using namespace dorvik;
using db::Value;

namespace {

using bench::Fill;

void BM_JournalToday(benchmark::State& state) {
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = tdb.connect();
    // The operations below refer to this cash type and the next line's operation type as 1, which
    // relies on the first row of each table getting key 1.
    c->exec("INSERT INTO CashTypes (CashName) VALUES ('Касса')");
    c->exec("INSERT INTO CashInT (CashInName, DbKr) VALUES ('Приход', 1)");
    Fill(*c, "INSERT INTO DRIVERS (FA, IM, TaxiNum) VALUES ", 3, 2000,
         [](long long i, std::vector<Value>& a) {
             a.insert(a.end(), {Value("Водитель"), Value(std::to_string(i)), Value(i)});
         });
    const db::DateTime now = db::Now();
    int y, mo, d, h, mi, s;
    now.ToCivil(y, mo, d, h, mi, s);
    // Midnight of the current day, the point from which the operations are dated and the journal
    // is filtered.
    const db::DateTime today = db::DateTime::FromCivil(y, mo, d);
    // A year of operations, about 1,400 a day: the last day is today's.
    const long long total = 500000;
    Fill(*c, "INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, DRIVER) VALUES ", 5, total,
         [&](long long i, std::vector<Value>& a) {
             // The day goes back by i % 365 and the time of day is i % 600 minutes after midnight,
             // 09:59 at the latest. For i = 730 that is today at 02:10. Early in the morning some
             // of today's operations lie ahead of the clock; the filter has no upper bound, so
             // they are still selected.
             const db::DateTime when{today.secs - (i % 365) * 86400 + (i % 600) * 60};
             a.insert(a.end(), {Value(when), Value(db::Currency{(i % 100000) * 100 + 1}), Value(1), Value(1),
                                Value(1 + i % 2000)});
         });
    const std::string cond = " AND DATEOF>='" + today.ToString() + "'";
    std::size_t rows = 0;
    for (auto _ : state) {
        db::Call call("P_CashIn");
        call.set("@R", proc::P_CashIn::Journal).set("@SelectOrder", cond).set("@UserUpdate", 1);
        rows = c->open(call).recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// The fixed count makes the library run the function once; left to find a count itself, it would
// call it repeatedly and refill the half million rows each time.
BENCHMARK(BM_JournalToday)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SubscriberTree(benchmark::State& state) {
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = tdb.connect();
    const long long drivers = 20000;
    Fill(*c, "INSERT INTO DRIVERS (FA, IM, TaxiNum) VALUES ", 3, drivers,
         [](long long i, std::vector<Value>& a) {
             a.insert(a.end(), {Value("Водитель"), Value(std::to_string(i)), Value(i + 1)});
         });
    // Every driver but the first hundred brought in by one of the earlier ones.
    Fill(*c, "INSERT INTO PiramideLink (DriverParent, DriverChild) VALUES ", 2, drivers - 100,
         [](long long i, std::vector<Value>& a) {
             const long long child = i + 101;
             // The remainder lies between 0 and child - 2, so the parent's key is at least 1 and
             // below the child's: no driver is his own parent and the links form no cycle. Child
             // 101 gives 799819 % 100 = 19, hence parent 20.
             a.insert(a.end(), {Value(1 + (child * 7919) % (child - 1)), Value(child)});
         });
    std::size_t roots = 0;
    for (auto _ : state) {
        db::Recordset links = c->open(db::Call("P_Piramide").set("@R", proc::P_Piramide::Members));
        // Only the size outlives this statement; the tree is freed within the iteration, so its
        // destruction is timed along with the query and the building.
        roots = desktop::BuildSubscriberTree(links).size();
        benchmark::DoNotOptimize(roots);
    }
    state.counters["roots"] = static_cast<double>(roots);
}
BENCHMARK(BM_SubscriberTree)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
