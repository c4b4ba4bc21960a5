// The administrator console over 5,000 orders, offscreen on SQLite: one refresh (the list
// read, the model reset) and then the text, colours and picture of every cell of its
// columns, as a repaint of the whole list asks for them (goal: under 100 ms).
#include "bench/desktop_office.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "database/testsupport/testdb.h"
#include "desktop/core/data/dm.h"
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
            static const int kStates[] = {1, 2, 3, 8, 11, 13, 14, 17, 100};
            for (int i = 0; i < 5000; ++i) {
                const int state = kStates[i % 9];
                const bool driven = state != 1 && state != 11 && state != 14 && state != 17;
                c.exec("INSERT INTO base (ZAKAZPLACE, ModuleType, Driver, TAXINUM, DateIn, DateBegin, TIMETOCLIENT, Phone, "
                       "StreetFrom, HouseFrom, StreetTo, Price, PLACE, hourpay, vip, LOCKBAS, isOwn, V_OPERATOR) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {db::Value(state), db::Value(1 + i % 5), driven ? db::Value(1 + i % 5) : db::Value(),
                        db::Value(driven ? 100 + i % 50 : 0), db::Value(db::DateTime{day.secs + i * 10}),
                        driven ? db::Value(db::DateTime{day.secs + i * 10 + 60}) : db::Value(), db::Value(i % 30),
                        db::Value("+7900" + std::to_string(1000000 + i)), db::Value("Улица " + std::to_string(i % 200)),
                        db::Value(std::to_string(i % 90)), db::Value("Проспект " + std::to_string(i % 70)),
                        db::Value(150 + i % 400), db::Value("у подъезда"), db::Value(i % 7 == 0 ? 1 : 0),
                        i % 11 == 0 ? db::Value(1) : db::Value(), db::Value(i % 13 == 0 ? 1 : 0), db::Value(i % 17 == 0 ? 0 : 1),
                        db::Value(i % 2)});
            }
        });
        x.dm->user.UserProfile = 2;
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
    const RecordsetModel& m = *console.model;
    for (auto _ : state) {
        console.RefreshList();
        long long touched = 0;
        for (int r = 0; r < m.rowCount(); ++r)
            for (int c = 0; c < m.columnCount(); ++c) {
                const QModelIndex i = m.index(r, c);
                for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::ForegroundRole), int(Qt::DecorationRole)})
                    touched += m.data(i, role).isValid();
            }
        benchmark::DoNotOptimize(touched);
    }
    state.counters["rows"] = m.rowCount();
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
    if (state.range(0) == 1) holder->exec("ROLLBACK");
    state.counters["rows"] = console.model->rowCount();
}
BENCHMARK(BM_ConsoleRefreshUnderHeldWriteLock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
