// The administrator console over 5,000 orders, offscreen on SQLite: one refresh (the list
// read, the model reset) and then one paint of the console at 1366 x 768 into an offscreen
// image, which asks the model for the cells the grid shows (goal: under 100 ms).
#include <benchmark/benchmark.h>
#include "bench/desktop_office.h"

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/consoles/admin_view.h"
#include "platform/db/connection.h"

namespace {

using namespace dorvik;
using namespace dorvik::desktop;

using bench::Office;

Office& TheOffice() {
    static Office o = [] {
        const db::DateTime day = db::DateTime::FromCivil(2026, 3, 2, 6, 0, 0);
        Office x = bench::FilledOffice([day](db::Connection& c) {
            using namespace proc::ZakazPlace;
            static const int kStates[] = {Search,   ArrivalGiven, TaxiWaiting, WithClient, OnTimer,
                                          ToClient, Distribution, OnExchange,  Closed};
            for (int i = 0; i < 5000; ++i) {
                const int state = kStates[i % 9];
                const bool driven =
                    state != Search && state != OnTimer && state != Distribution && state != OnExchange;
                c.exec(
                    "INSERT INTO base (ZAKAZPLACE, ModuleType, Driver, TAXINUM, DateIn, DateBegin, "
                    "TIMETOCLIENT, Phone, "
                    "StreetFrom, HouseFrom, StreetTo, Price, PLACE, hourpay, vip, LOCKBAS, isOwn, "
                    "V_OPERATOR) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {db::Value(state), db::Value(1 + i % 5), driven ? db::Value(1 + i % 5) : db::Value(),
                     db::Value(driven ? 100 + i % 50 : 0), db::Value(db::DateTime{day.secs + i * 10}),
                     driven ? db::Value(db::DateTime{day.secs + i * 10 + 60}) : db::Value(),
                     db::Value(i % 30), db::Value("+7900" + std::to_string(1000000 + i)),
                     db::Value("Улица " + std::to_string(i % 200)), db::Value(std::to_string(i % 90)),
                     db::Value("Проспект " + std::to_string(i % 70)), db::Value(150 + i % 400),
                     db::Value("у подъезда"), db::Value(i % 7 == 0 ? 1 : 0),
                     i % 11 == 0 ? db::Value(1) : db::Value(), db::Value(i % 13 == 0 ? 1 : 0),
                     db::Value(i % 17 == 0 ? 0 : 1), db::Value(i % 2)});
            }
        });
        dorvik::desktop::Session().user.UserProfile = 2;
        db::SetClock([day] { return db::DateTime{day.secs + 30000}; });
        return x;
    }();
    return o;
}

void BM_ConsoleRefreshAndPaint(benchmark::State& state) {
    TheOffice();
    TFormAdminView console;
    console.statesFilter = QStringLiteral("<101");
    console.InitConsole();
    // The console as a dispatcher's screen shows it, painted offscreen.
    console.resize(1366, 768);
    console.show();
    QImage screen(console.size(), QImage::Format_ARGB32_Premultiplied);
    const RecordsetModel& m = *console.model;
    std::int64_t painted = 0;
    for (auto _ : state) {
        console.RefreshList();
        screen.fill(Qt::white);
        console.render(&screen);
        // What the paint drew: the grid's first row is the list's first order.
        state.PauseTiming();
        if (m.rowCount() == 0 || console.MainGrid->rowAt(0) != 0) {
            state.SkipWithError("the grid shows no rows");
            break;
        }
        for (int y = 0; y < screen.height(); y += 4)
            for (int x = 0; x < screen.width(); x += 4) painted += screen.pixel(x, y) != 0xFFFFFFFFu;
        state.ResumeTiming();
    }
    state.counters["rows"] = m.rowCount();
    state.counters["painted_pixels_per_paint"] =
        static_cast<double>(painted) / std::max<double>(1, state.iterations());
}
BENCHMARK(BM_ConsoleRefreshAndPaint)->Unit(benchmark::kMillisecond);

// The same refresh while another program holds the file's write lock (BEGIN EXCLUSIVE, a
// batch in sqlite3): arg 0 without the lock, arg 1 with it. A refresh that waited for the
// lock would take the command time-out instead of milliseconds.
void BM_ConsoleRefreshUnderHeldWriteLock(benchmark::State& state) {
    Office& office = TheOffice();
    TFormAdminView console;
    console.statesFilter = QStringLiteral("<101");
    console.InitConsole();
    auto holder = office.db->connect();
    if (state.range(0) == 1) {
        holder->exec("BEGIN EXCLUSIVE");
        holder->exec("UPDATE base SET PLACE = PLACE WHERE UniKey = 1");
    }
    for (auto _ : state) console.RefreshList();
    if (state.range(0) == 1)
        holder->exec("ROLLBACK");
    state.counters["rows"] = console.model->rowCount();
}
BENCHMARK(BM_ConsoleRefreshUnderHeldWriteLock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreen(argc, argv);
}
