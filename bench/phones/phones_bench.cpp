// The phone directory of an office with 100,000 numbers, offscreen on SQLite: refreshing
// the list of one owner's numbers (goal: under 50 ms) and the whole directory.
#include <benchmark/benchmark.h>
#include "bench/desktop_office.h"

#include <QApplication>
#include <memory>

#include "database/testsupport/testdb.h"
#include "desktop/core/data/dm.h"
#include "desktop/phones/phone_list.h"
#include "platform/db/connection.h"

namespace {

using namespace dorvik;
using namespace dorvik::desktop;

// Both benchmarks time Refresh on a phone list over the same office, which is filled once. They
// differ in the owner set before InitFrame: one list is narrowed to a single VIP, the other has no
// owner.
constexpr int kNumbers = 100000;
constexpr int kOwners = 20000;  // VIP clients, five numbers each

using bench::Office;

// The static is built on the first call and reused later, so whichever benchmark runs first pays
// for the filling, outside its timed loop.
Office& TheOffice() {
    static Office o = bench::FilledOffice([](db::Connection& c) {
        for (int v = 0; v < kOwners; ++v)
            c.exec("INSERT INTO VIP (FIO, NUM, Discount) VALUES (?, ?, 5)",
                   {db::Value("Клиент " + std::to_string(v)), db::Value("V-" + std::to_string(v))});
        // Numbers go round the owners: i = 0, 20000, 40000, 60000 and 80000 all fall to owner 1.
        // Adding 1000000 keeps the phone numbers equally long and distinct.
        for (int i = 0; i < kNumbers; ++i) {
            c.exec("INSERT INTO BLACKLIST (NUMTEL, PhoneType, StatCallAll, ClientNames) VALUES (?, ?, ?, ?)",
                   {db::Value("8916" + std::to_string(1000000 + i)), db::Value(i % 3), db::Value(i % 50),
                    db::Value("Клиент " + std::to_string(i % kOwners))});
            // The + 1 relies on both tables numbering their rows from 1 in insertion order.
            c.exec("INSERT INTO PhoneVIPs (VIPKey, PhoneKey) VALUES (?, ?)",
                   {db::Value(i % kOwners + 1), db::Value(i + 1)});
        }
    });
    return o;
}

void BM_RefreshOneOwnersNumbers(benchmark::State& state) {
    TheOffice();
    TFramePhoneList f;
    f.ownerKind = QStringLiteral("VIP");
    f.ownerKey = kOwners / 2;
    f.InitFrame(false);
    // Expects 100000 / 20000 = 5 rows; with any other count the timed loop is skipped, so an empty
    // or unfiltered list is not measured.
    if (f.model->rowCount() != kNumbers / kOwners)
        state.SkipWithError("the owner's numbers are not listed");
    for (auto _ : state) {
        f.Refresh();
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_RefreshOneOwnersNumbers)->Unit(benchmark::kMillisecond);

void BM_RefreshWholeDirectory(benchmark::State& state) {
    TheOffice();
    TFramePhoneList f;
    f.InitFrame(false);
    for (auto _ : state) {
        f.Refresh();
        benchmark::DoNotOptimize(f.model->rowCount());
    }
}
BENCHMARK(BM_RefreshWholeDirectory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreen(argc, argv);
}
