// The SMS journal of a large office on SQLite: "За час", the journal's opening period, over
// half a million SMS of a year, a fifth of them linked to orders (goal: under 50 ms), and
// the incoming queue's tick over the same table.
//
//   build/bin/sms_journal_bench
#include <benchmark/benchmark.h>

#include "bench/bulk_fill.h"
#include "database/procedures/codes/P_SMS.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"

using namespace dorvik;
using db::Value;

namespace {

using bench::Fill;

constexpr long long kTotal = 500000;

// A year of SMS, newest last, about 57 an hour; the incoming ones of the last day still wait.
std::unique_ptr<db::Connection> Office(test::TestDatabase& tdb) {
    auto c = tdb.connect();
    const long long now = db::Now().secs;
    const long long step = 365 * 86400 / kTotal;
    Fill(*c, "INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate) VALUES ", 7,
         kTotal, [&](long long i, std::vector<Value>& a) {
             const db::DateTime at{now - (kTotal - i) * step};
             const bool incoming = i % 3 == 0;
             const bool recent = kTotal - i < 86400 / step;
             const int state = incoming ? (recent ? 6 : 7) : (i % 7 == 0 ? 4 : 5);
             a.insert(a.end(), {Value(incoming ? 0 : 1), Value(state), Value(1),
                                Value("+7900" + std::to_string(1000000 + i % 90000)),
                                Value(std::string("Машина подана, номер ") + std::to_string(i)), Value(at),
                                Value(at)});
         });
    Fill(*c, "INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate, CreateUser) VALUES ", 4, kTotal / 5,
         [&](long long i, std::vector<Value>& a) {
             a.insert(a.end(), {Value(1 + i * 5), Value(100000 + i),
                                Value(db::DateTime{now - (kTotal - i * 5) * step}), Value(1)});
         });
    c->exec("ANALYZE");
    return c;
}

void BM_JournalLastHour(benchmark::State& state) {
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = Office(tdb);
    // What the journal sends when it opens: the last hour, in its default order.
    const std::string cond = " AND DateCreate>='" + db::DateTime{db::Now().secs - 3600}.ToString() +
                             "' ORDER BY sss.InOut,sss.DateCreate";
    std::size_t rows = 0;
    for (auto _ : state) {
        db::Call call("P_SMS");
        call.set("@R", proc::P_SMS::List).set("@SelectOrder", cond);
        rows = c->open(call).recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_JournalLastHour)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QueueTick(benchmark::State& state) {
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = Office(tdb);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = c->open(db::Call("P_SMS").set("@R", proc::P_SMS::Queue)).recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_QueueTick)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
