// The main window's report actions and the charts.
#include "desktop/reports/register.h"
#include "desktop/core/startup/tariff_hooks.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGuiApplication>
#include <QTimeEdit>

#include "database/procedures/codes/reports.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/reports/charts.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"

namespace dorvik::desktop {

using reports::PrintStandard;

namespace {

// One row per statement action. The code goes to the procedure as @R and also decides which extra
// questions RunStatementReport asks; file is the template and name the title text handed to
// PrintStandard.
struct StatementReport {
    const char* action;
    proc::reports::Code code;
    const char* file;
    const char* name;
    bool ask;       // asks first: it may take long
    bool passUser;  // CurrentUserUniKey reaches the template
};

// Each row is also wired to its menu action by RegisterReportScreens, so a new row needs no wiring
// of its own. Rows may share a template and differ by code alone, as the first two do.
const StatementReport kStatements[] = {
    {"PrintVedomost", proc::reports::Deposits, "vedomost.fr3", "ДОРВИК", true, true},
    {"PrintDolg", proc::reports::LeftWithDebt, "vedomost.fr3", "ДОРВИК", true, true},
    {"PrintVedomostDat", proc::reports::DepositsAt, "vedomost_by_date.fr3", "ДОРВИК", true, true},
    {"PrintVedomostLeg", proc::reports::LegalPersons, "vedomost_CA.fr3", "Предупреждение", false, true},
    {"ReportPrice", proc::reports::RatePrices, "price.fr3", "Предупреждение", false, false},
};

}  // namespace

// Asks everything first and queries afterwards: a refusal at any question returns before the
// database is touched. An action that is not in kStatements does nothing.
void RunStatementReport(QWidget* owner, const QString& action) {
    const StatementReport* rep = nullptr;
    for (const StatementReport& s : kStatements)
        if (action == QLatin1String(s.action))
            rep = &s;
    if (!rep)
        return;
    db::Call call("reports");
    std::map<QString, db::Value> vars;
    if (rep->ask && UiService().message(
                        owner, QStringLiteral("Предупреждение"),
                        QStringLiteral("Произвести формирование отчета?\r\nМожет занять длительное время."),
                        Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    if (rep->code == proc::reports::DepositsAt) {
        TFormDateTimeSelect d(owner);
        d.DateEdit->setDate(QDate::currentDate());
        if (UiService().exec(d) != QDialog::Accepted)
            return;
        const QDate x = d.DateEdit->date();
        const QTime t = d.TimeEdit->time();
        const db::DateTime at =
            db::DateTime::FromCivil(x.year(), x.month(), x.day(), t.hour(), t.minute(), t.second());
        // The procedure gets the moment with its seconds; the template gets a ready text to the
        // minute in VedomostDate.
        call.set("@Date1", at);
        vars[QStringLiteral("VedomostDate")] =
            db::Value(FormatDateTime(at, QStringLiteral("dd.mm.yyyy hh:nn")).toStdString());
    }
    if (rep->code == proc::reports::RatePrices) {
        const std::int32_t rate = TariffsHook().PickRate(0, 0);
        // 0 means no rate was picked, and the report ends here without a message.
        if (rate == 0)
            return;
        call.set("@Rate", rate);
    }
    call.set("@R", rep->code);
    db::Recordset rows;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(QStringLiteral("TMainForm.") + action, [&] {
        // The timeout is set before the query opens and read from the settings on each run.
        DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        rows = DbLink().conn().open(call);
    });
    // Qt keeps override cursors on a stack, so this one is taken off before the check of ok;
    // otherwise a failed query would leave the wait cursor on.
    QGuiApplication::restoreOverrideCursor();
    if (!ok)
        return;
    // The variable is still defined, but as an empty value, so the name is present in what
    // PrintStandard receives.
    if (!rep->passUser)
        vars[QStringLiteral("CurrentUserUniKey")] = db::Value();
    std::map<QString, db::Recordset> sets;
    // QReport is the dataset name under which the rows are passed to the template. They are moved,
    // so rows must not be read after this.
    sets[QStringLiteral("QReport")] = std::move(rows);
    PrintStandard(owner, QString::fromLatin1(rep->file), QString::fromUtf8(rep->name), std::move(sets), vars);
}

// Unlike the statements, no query is run here: the chosen template names its own procedures, and
// they run while the report is expanded.
void RunOtherReport(QWidget* owner) {
    const QString dir = reports::ReportFolder(QStringLiteral("Other"));
    reports::TFormReports picker(owner);
    const QString file = picker.SelectReport(dir, QStringLiteral("*.fr3"), reports::ReportDesignMode());
    if (file.isEmpty())
        return;
    LogLine(QStringLiteral("TMainForm.Otchet_Other file:") + dir + file);
    reports::Report r;
    // The folder from ReportFolder already ends with a slash, so the file name is simply appended.
    r.loadFromFile(dir + file);
    r.name = file;
    r.author = QStringLiteral("ДОРВИК");
    // A template with its own dataset elements stops with a ReportError if no source is set, so
    // this must come before show.
    r.setDatasetSource([](db::Call& c) { return DbLink().conn().open(c); });
    r.setVariable(QStringLiteral("CurrentUserUniKey"),
                  db::Value(static_cast<long long>(Session().user.CurrentUserUniKey)));
    r.show(owner, reports::ReportDesignMode());
}

// The handlers keep a reference to w and run long after this function returns, so w must outlive
// them.
void RegisterReportScreens(TMainForm& w) {
    // The main window owns the flip (and its log line); the report engine follows it.
    QAction* design = w.findAction(QStringLiteral("ReportDesign"));
    // toggled fires when the state changes, so a state set before this connection does not reach
    // the report engine.
    QObject::connect(design, &QAction::toggled, design, [](bool on) { reports::SetReportDesignMode(on); });

    // The number is passed unchanged to the form's constructor as its kind; the values are not
    // consecutive, so they cannot be replaced by the position in the list.
    const std::pair<const char*, int> periods[] = {{"Otchet_po_taxi", 1},
                                                   {"Otchet_po_operat", 2},
                                                   {"Otchet_po_1_taxi", 3},
                                                   {"Otchet_po_taxi_2", 5},
                                                   {"Otchet_VIP", 7}};
    for (const auto& p : periods) {
        const int kind = p.second;
        // kind is captured by value because periods is gone by the time the action fires.
        w.wire(p.first, [&w, kind] {
            reports::TFormReports_taxi_sum d(kind, &w);
            UiService().exec(d);
        });
    }
    for (const StatementReport& s : kStatements) {
        const QString name = QString::fromLatin1(s.action);
        // The handler keeps its own copy of the name, and RunStatementReport finds the row again
        // by it.
        w.wire(s.action, [&w, name] { RunStatementReport(&w, name); });
    }
    w.wire("Otchet_Other", [&w] { RunOtherReport(&w); });
    w.wire("Charts", [&w] {
        auto* f = new reports::TFrameChart(w.Panel2);
        // InitFrame is handed over as a callback for ShowInWorkPanel rather than called here.
        w.ShowInWorkPanel(f, [f] { f->InitFrame(); });
        f->Date1->setFocus();
    });
}

}  // namespace dorvik::desktop
