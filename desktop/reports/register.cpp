// The main window's report actions and the charts.
#include "desktop/reports/register.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGuiApplication>
#include <QTimeEdit>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/reports/charts.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"

namespace dorvik::desktop {

using reports::PrintStandard;

namespace {

struct StatementReport {
    const char* action;
    const char* caption;
    int code;
    const char* file;
    const char* name;
    bool ask;          // asks first: it may take long
    bool passUser;     // CurrentUserUniKey reaches the template
};

const StatementReport kStatements[] = {
    {"PrintVedomost", "Печать ведомости (работающие)", 8, "vedomost.fr3", "ДОРВИК", true, true},
    {"PrintDolg", "Печать должников (уволенные)", 7, "vedomost.fr3", "ДОРВИК", true, true},
    {"PrintVedomostDat", "Печать ведомости на дату (работающие)", 6, "vedomost_by_date.fr3", "ДОРВИК", true, true},
    {"PrintVedomostLeg", "Отчет по контрагентам", 10, "vedomost_CA.fr3", "Предупреждение", false, true},
    {"ReportPrice", "Прайс-лист", 11, "price.fr3", "Предупреждение", false, false},
};

}  // namespace

void RunStatementReport(QWidget* owner, const QString& action) {
    const StatementReport* rep = nullptr;
    for (const StatementReport& s : kStatements)
        if (action == QLatin1String(s.action)) rep = &s;
    if (!rep) return;
    TDM& dm = *DM();
    db::Call call("reports");
    std::map<QString, db::Value> vars;
    if (rep->ask &&
        UiService().message(owner, QStringLiteral("Предупреждение"),
                            QStringLiteral("Произвести формирование отчета?\r\nМожет занять длительное время."),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    if (rep->code == 6) {
        TFormDateTimeSelect d(owner);
        d.DateEdit->setDate(QDate::currentDate());
        if (UiService().exec(d) != QDialog::Accepted) return;
        const QDate x = d.DateEdit->date();
        const QTime t = d.TimeEdit->time();
        const db::DateTime at = db::DateTime::FromCivil(x.year(), x.month(), x.day(), t.hour(), t.minute(), t.second());
        call.set("@Date1", at);
        vars[QStringLiteral("VedomostDate")] = db::Value(FormatDateTime(at, QStringLiteral("dd.mm.yyyy hh:nn")).toStdString());
    }
    if (rep->code == 11) {
        const std::int32_t rate = dm.PickRate(0, 0);
        if (rate == 0) return;
        call.set("@Rate", rate);
    }
    call.set("@R", rep->code);
    db::Recordset rows;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = dm.Guard(QStringLiteral("TMainForm.") + action, [&] {
        dm.conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        rows = dm.conn().open(call);
    });
    QGuiApplication::restoreOverrideCursor();
    if (!ok) return;
    if (!rep->passUser) vars[QStringLiteral("CurrentUserUniKey")] = db::Value();
    std::map<QString, db::Recordset> sets;
    sets[QStringLiteral("QReport")] = std::move(rows);
    PrintStandard(owner, QString::fromLatin1(rep->file), QString::fromUtf8(rep->name), std::move(sets), vars);
}

void RunOtherReport(QWidget* owner) {
    const QString dir = reports::ReportFolder(QStringLiteral("Other"));
    reports::TFormReports picker(owner);
    const QString file = picker.SelectReport(dir, QStringLiteral("*.fr3"), reports::ReportDesignMode());
    if (file.isEmpty()) return;
    LogLine(QStringLiteral("TMainForm.Otchet_Other file:") + dir + file);
    reports::Report r;
    r.loadFromFile(dir + file);
    r.name = file;
    r.author = QStringLiteral("ДОРВИК");
    r.setDatasetSource([](db::Call& c) { return DM()->conn().open(c); });
    r.setVariable(QStringLiteral("CurrentUserUniKey"), db::Value(static_cast<long long>(DM()->user.CurrentUserUniKey)));
    r.show(owner, reports::ReportDesignMode());
}

void RegisterReportScreens(TMainForm& w) {
    QAction* design = w.WireAction(QStringLiteral("ReportDesign"), QStringLiteral("Конструктор отчетов"), QString(),
                                   [] {});
    design->setCheckable(true);
    QObject::connect(design, &QAction::toggled, design, [](bool on) { reports::SetReportDesignMode(on); });

    const std::pair<const char*, const char*> periods[] = {{"Otchet_po_taxi", "По бортам  форма 1"},
                                                           {"Otchet_po_operat", "По операторам"},
                                                           {"Otchet_po_1_taxi", "Заказы водителя за период"},
                                                           {"Otchet_po_taxi_2", "По бортам №2"},
                                                           {"Otchet_VIP", "Статистика по VIP клиентам"}};
    const int kinds[] = {1, 2, 3, 5, 7};
    for (int i = 0; i < 5; ++i) {
        const int kind = kinds[i];
        w.WireAction(QString::fromLatin1(periods[i].first), QString::fromUtf8(periods[i].second), QString(),
                     [&w, kind] {
                         reports::TFormReports_taxi_sum d(kind, &w);
                         UiService().exec(d);
                     });
    }
    for (const StatementReport& s : kStatements) {
        const QString name = QString::fromLatin1(s.action);
        w.WireAction(name, QString::fromUtf8(s.caption), QStringLiteral("TMainForm.") + name + QLatin1Char(':'),
                     [&w, name] { RunStatementReport(&w, name); });
    }
    w.WireAction(QStringLiteral("Otchet_Other"), QStringLiteral("Другие отчеты"), QStringLiteral("TMainForm.Otchet_Other:"),
                 [&w] { RunOtherReport(&w); });
    w.WireAction(QStringLiteral("Charts"), QStringLiteral("графики"), QStringLiteral("TMainForm.Charts:"), [&w] {
        auto* f = new reports::TFrameChart(w.Panel2);
        w.ShowInWorkPanel(f, [f] { f->InitFrame(); });
        f->Date1->setFocus();
    });
}

}  // namespace dorvik::desktop
