// A 5,000-row report (a banded table with money, sums and amounts in words, numbered pages)
// laid out and written as PDF. Goal: under 5 s and under 300 MB of peak memory.
//
//   build/bin/reports_bench
#include "bench/desktop_office.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "desktop/reports/report_engine.h"

using namespace dorvik;

namespace {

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
        desktop::reports::Report r;
        r.templateText = QStringLiteral(
            "<html><body><page-footer><p align=\"right\">Страница [PAGE] из [PAGES]</p></page-footer>"
            "<h3>Отчет по бортам</h3><table border=\"1\" cellspacing=\"0\" width=\"100%\"><thead><tr><th>№</th>"
            "<th>Позывной</th><th>Водитель</th><th>Заказов</th><th>Сумма</th><th>Прописью</th></tr></thead>"
            "<tr data-band=\"DSQ\"><td>[LINE]</td><td>[DSQ.TaxiNum]</td><td>[DSQ.FIO]</td><td>[DSQ.ZakazCount]</td>"
            "<td>[DSQ.Summa|# ##0.00]</td><td>[CONVERTSUMTOPROPIS(DSQ.Summa)]</td></tr></table>"
            "<p>Итого: [SUM(DSQ.Summa)|# ##0.00]</p></body></html>");
        r.setDataset(QStringLiteral("DSQ"), rows);
        QString error;
        if (!r.exportPdf(path, &error)) state.SkipWithError(error.toStdString().c_str());
        kb = static_cast<double>(QFile(path).size()) / 1024.0;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
    state.counters["pdf_KB"] = kb;
}
BENCHMARK(ReportToPdf)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
