// A 5,000-row report (a banded table with money, sums and amounts in words, a heading row on
// every page, numbered pages) laid out and written as PDF, one export per repetition (five,
// or DORVIK_BENCH_ROUNDS), printed as min / median / max of wall time beside the goal: every
// run under 5 s, and under 300 MB of peak memory.
//
//   taskset -c 2-7 build/bin/reports_bench
//   DORVIK_BENCH_PDF=/tmp/report.pdf build/bin/reports_bench   (keeps the last PDF to look at)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "desktop/reports/report_engine.h"

using namespace dorvik;

namespace {

constexpr double kGoalMs = 5000;

// One wall time in milliseconds per export. The library calls ReportToPdf anew for each
// repetition, so the list lives in a function static that outlasts those calls and is still there
// when main works out the spread.
std::vector<double>& Times() {
    static std::vector<double> times;
    return times;
}

// Test rows numbered from 1; the order count is i % 40, so row 40 has zero orders. The sum is
// multiplied in 64 bits because 123457 * i passes the 32-bit limit from row 17,395 on, should the
// row count be raised.
db::Recordset Rows(int n) {
    db::Recordset rs({"TaxiNum", "FIO", "ZakazCount", "Summa"});
    for (int i = 1; i <= n; ++i)
        rs.addRow({db::Value(i), db::Value("Водитель номер " + std::to_string(i)), db::Value(i % 40),
                   db::Value(db::Currency{static_cast<std::int64_t>(i) * 123457})});
    return rs;
}

void ReportToPdf(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    const db::Recordset rows = Rows(static_cast<int>(state.range(0)));
    double kb = 0;
    for (auto _ : state) {
        // The clock covers filling in the template, handing over the rows and the export; building
        // the rows stays outside it.
        QElapsedTimer clock;
        clock.start();
        desktop::reports::Report r;
        r.templateText = QStringLiteral(
            "<html><body><page-footer><p align=\"right\">Страница [PAGE] из [PAGES]</p></page-footer>"
            "<h3>Отчет по бортам</h3><table border=\"1\" cellspacing=\"0\" "
            "width=\"100%\"><thead><tr><th>№</th>"
            "<th>Позывной</th><th>Водитель</th><th>Заказов</th><th>Сумма</th><th>Прописью</th></tr></thead>"
            "<tr "
            "data-band=\"DSQ\"><td>[LINE]</td><td>[DSQ.TaxiNum]</td><td>[DSQ.FIO]</td><td>[DSQ.ZakazCount]</"
            "td>"
            "<td>[DSQ.Summa|# ##0.00]</td><td>[CONVERTSUMTOPROPIS(DSQ.Summa)]</td></tr></table>"
            "<p>Итого: [SUM(DSQ.Summa)|# ##0.00]</p></body></html>");
        r.setDataset(QStringLiteral("DSQ"), rows);
        QString error;
        if (!r.exportPdf(path, &error))
            state.SkipWithError(error.toStdString().c_str());
        // Taken before the size check and the copy below, so neither counts towards the goal. The
        // library's own figure includes both, as they run inside its loop.
        Times().push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        kb = static_cast<double>(QFile(path).size()) / 1024.0;
        if (kb < 100)
            state.SkipWithError("the PDF is too small to hold the report");
        // QFile::copy refuses to overwrite, so the previous repetition's copy is removed first.
        if (const QString keep = qEnvironmentVariable("DORVIK_BENCH_PDF"); !keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(path, keep);
        }
    }
    // Linux gives ru_maxrss in kilobytes: 204,800 becomes 200 MB. It is the peak of the whole
    // process so far, with Qt, the rows and earlier repetitions in it.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
    state.counters["pdf_KB"] = kb;
    state.counters["goal_ms"] = kGoalMs;
}

// Unset, zero, negative or non-numeric text, which atoi reads as 0, all give five.
int Rounds() {
    const char* env = std::getenv("DORVIK_BENCH_ROUNDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 5;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Registered at run time because the repetition count comes from the environment. One
    // iteration per repetition makes each repetition exactly one export and one entry in Times().
    benchmark::RegisterBenchmark("ReportToPdf", ReportToPdf)
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(Rounds());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::vector<double> t = Times();
    // Nothing was measured, for instance when a command-line filter left the benchmark out;
    // front() and back() below need at least one entry.
    if (t.empty())
        return 1;
    // Once sorted, the last time is the slowest, so comparing it alone with the goal covers every
    // run. Five runs give t[2] as the median; an even count takes the upper of the middle two.
    std::sort(t.begin(), t.end());
    std::printf(
        "5,000 rows to PDF, %zu runs: min / median / max %.0f / %.0f / %.0f ms (goal: every run under %.0f "
        "ms)%s\n",
        t.size(), t.front(), t[t.size() / 2], t.back(), kGoalMs, t.back() < kGoalMs ? "" : "  GOAL MISSED");
    return 0;
}
