/*
 * Two dialogs stand between the menus and the report engine: one picks a template file from a
 * folder, the other asks for a period and, for some reports, a shift or a driver, then runs and
 * prints the report. The picker fills its list on each SelectReport call and hands back a bare
 * file name, or an empty string when nothing was chosen. The period dialog is governed by one
 * number, kind_, which selects the procedure code, template, title, visible panels and parameters.
 * Its constructor builds the widgets and loads the lists; OK then fetches the rows and passes them
 * with the chosen texts to PrintStandard.
 */
#include "desktop/reports/report_forms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/reports.h"
#include "database/procedures/codes/smena_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/reports/report_engine.h"
#include "platform/db/catalogue.h"

namespace dorvik::desktop::reports {

// ---------------------------------------------------------------- template picker

TFormReports::TFormReports(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormReports"));
    setWindowTitle(QStringLiteral("Бланки справок и документов"));
    resize(420, 360);
    auto* lay = new QVBoxLayout(this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("ListReports"));
    lay->addWidget(List, 1);
    auto* buttons = new QDialogButtonBox(this);
    NewReport = buttons->addButton(QStringLiteral("Новый отчет"), QDialogButtonBox::ActionRole);
    NewReport->setObjectName(QStringLiteral("NewReport"));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);
    // OK takes the highlighted row. With no current row chosen_ stays as it was, and SelectReport,
    // which cleared it before opening, sorts out the result.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (List->currentItem())
            chosen_ = List->currentItem()->data(Qt::UserRole).toString();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        chosen_ = item->data(Qt::UserRole).toString();
        accept();
    });
    // Held in a member and called through it at click time, so a replacement assigned later
    // supplies the name instead. The folder is joined to the suggested name without a separator,
    // so it must end in one: "Report/a/" gives "Report/a/Отчет.fr3", while "Report/a" would give
    // "Report/aОтчет.fr3". An empty result means the user cancelled.
    askNewName = [this](const QString& folder) {
        TFileDialog d(this, QStringLiteral("Введите имя файла отчета"), folder + QStringLiteral("Отчет.fr3"),
                      QStringLiteral("Файлы отчетов (*.fr3)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("fr3"));
        if (UiService().exec(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
            return QString();
        // The directory is dropped so that a new report is returned in the same form as one picked
        // from the list, whose items also carry bare file names.
        return QFileInfo(d.selectedFiles().first()).fileName();
    };
    connect(NewReport, &QPushButton::clicked, this, [this] {
        const QString name = askNewName(property("folder").toString());
        if (name.isEmpty())
            return;
        chosen_ = name;
        accept();
    });
}

// Returns a file name relative to folder. An empty string covers a missing folder, a cancelled
// dialog, and OK on an empty list, so callers cannot tell these apart by the result alone.
QString TFormReports::SelectReport(const QString& folder, const QString& mask, bool allowNew) {
    QDir dir(folder);
    if (!dir.exists()) {
        UiService().message(parentWidget(), QStringLiteral("Ощибка! проверте в свойствах имя каталога"),
                            QStringLiteral("Заданная папка не существует! ") + folder, Ui::Error, Ui::Ok);
        return {};
    }
    // The handler of the new-report button is connected in the constructor, before any folder is
    // known; it reads the folder from this property when clicked.
    setProperty("folder", folder);
    // The same dialog object can serve several calls, so the previous choice and rows must go
    // first, or an old file name could be returned for another folder.
    chosen_.clear();
    List->clear();
    // In the order the file system gives them, each by the report's name (its template's
    // title, else the file's name without the extension); the file is what is chosen.
    const QStringList files = dir.entryList({mask}, QDir::Files, QDir::Unsorted);
    QStringList names;
    for (const QString& f : files) {
        Report r;
        // The fallback name is set before loading because title() uses it when the template has no
        // title of its own. Only the last extension is cut: "a.b.fr3" gives "a.b".
        r.name = QFileInfo(f).completeBaseName();
        r.loadFromFile(dir.filePath(f));
        names << r.title();
    }
    // A second pass is needed because a repeated title is known only once all the titles are
    // collected. With titles "Отчет", "Отчет" and "Акт", the first two rows get their file names
    // in brackets and the third stays plain. names and files run in parallel, so index i means the
    // same template in both.
    for (int i = 0; i < files.size(); ++i) {
        // Two templates of one name are told apart by their files.
        const QString shown = names.count(names[i]) > 1
                                  ? names[i] + QStringLiteral(" (") + files[i] + QLatin1Char(')')
                                  : names[i];
        auto* item = new QListWidgetItem(shown, List);
        // The shown text may be a title shared by several templates, so the choice is always read
        // from this role and not from the text.
        item->setData(Qt::UserRole, files[i]);
        item->setToolTip(files[i]);
    }
    if (List->count() > 0)
        List->setCurrentRow(0);
    NewReport->setEnabled(allowNew);
    if (UiService().exec(*this) != QDialog::Accepted)
        return {};
    if (chosen_.isEmpty() && List->currentItem())
        chosen_ = List->currentItem()->data(Qt::UserRole).toString();
    return chosen_;
}

// ---------------------------------------------------------------- period report

int TFormReports_taxi_sum::Code(int kind) {
    // The same kind numbers drive Template and ReportName, the panels in FormShow and the
    // parameters in OKClick; a new kind has to be added to each place that concerns it. An
    // unlisted kind gives 0 here and empty strings in the other two.
    switch (kind) {
        case 1:
            return proc::reports::ByCallSign;
        case 2:
            return proc::reports::ByOperator;
        case 3:
            return proc::reports::DriverOrders;
        case 5:
            return proc::reports::DoneRefused;
        case 7:
            return proc::reports::VipClients;
        default:
            return 0;
    }
}

QString TFormReports_taxi_sum::Template(int kind) {
    switch (kind) {
        case 1:
            return QStringLiteral("taxis.fr3");
        case 2:
            return QStringLiteral("operators.fr3");
        case 3:
            return QStringLiteral("taxi.fr3");
        case 5:
            return QStringLiteral("taxis2.fr3");
        case 7:
            return QStringLiteral("stat_VIP.fr3");
        default:
            return {};
    }
}

QString TFormReports_taxi_sum::ReportName(int kind) {
    switch (kind) {
        case 1:
            return QStringLiteral("Отчет по бортам за период");
        case 2:
            return QStringLiteral("Отчет по операторам за период");
        case 3:
            return QStringLiteral("Отчет по водителю за период");
        case 5:
            return QStringLiteral("Отчет по бортам за период №2");
        case 7:
            return QStringLiteral("Статистика по VIP клиентам за период");
        default:
            return {};
    }
}

TFormReports_taxi_sum::TFormReports_taxi_sum(int kind, QWidget* parent) : QDialog(parent), kind_(kind) {
    setObjectName(QStringLiteral("FormReports_taxi_sum"));
    setWindowTitle(QStringLiteral("Отчет"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The widget pointers are taken by reference so that one helper can create both rows and fill
    // the members Date1, Time1, Date2 and Time2.
    auto dateRow = [this, form](const QString& caption, QDateEdit*& d, QTimeEdit*& t) {
        auto* row = new QHBoxLayout;
        d = new QDateEdit(this);
        UseOfficeDateFormat(d);
        d->setCalendarPopup(true);
        t = new QTimeEdit(this);
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        row->addWidget(d);
        row->addWidget(t);
        form->addRow(caption, row);
    };
    dateRow(QStringLiteral("С"), Date1, Time1);
    dateRow(QStringLiteral("По"), Date2, Time2);
    lay->addLayout(form);

    PanelSmena = new QWidget(this);
    auto* sl = new QHBoxLayout(PanelSmena);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new QLabel(QStringLiteral("Смена"), PanelSmena));
    Smena = new QComboBox(PanelSmena);
    Smena->setObjectName(QStringLiteral("Smena"));
    sl->addWidget(Smena, 1);
    lay->addWidget(PanelSmena);

    PanelDriver = new QWidget(this);
    auto* dl = new QHBoxLayout(PanelDriver);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("Водитель"), PanelDriver));
    Driver = new QComboBox(PanelDriver);
    Driver->setObjectName(QStringLiteral("Driver"));
    dl->addWidget(Driver, 1);
    DriverPick = new QPushButton(QStringLiteral("..."), PanelDriver);
    DriverPick->setFixedWidth(28);
    dl->addWidget(DriverPick);
    lay->addWidget(PanelDriver);

    auto* buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);
    // OK is connected by its own click, and the box's accepted signal is left unconnected, so the
    // dialog stays open while the query runs and closes only when OKClick calls accept or reject.
    connect(OK, &QPushButton::clicked, this, &TFormReports_taxi_sum::OKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DriverPick, &QPushButton::clicked, this, &TFormReports_taxi_sum::DriverPickClick);
    // Runs last because it sets values and visibility on the widgets created above.
    FormShow();
}

// Reloads the driver list and makes the driver with key select current. selectOrder is a further
// condition with its ORDER BY, handed to the procedure as one text.
void TFormReports_taxi_sum::fillDrivers(const QString& selectOrder, long long select) {
    DbLink().Guard(QStringLiteral("TFormReports_taxi_sum.Drivers"), [&] {
        db::Call c("P_DRIVERS");
        c.set("@R", proc::P_DRIVERS::WorkingByName).set("@SelectOrder", selectOrder.toStdString());
        drivers_ = DbLink().conn().open(c);
    });
    Driver->clear();
    // The blank row carries an invalid QVariant, which OKClick turns into a null @Unikey. Being
    // the first item added to an empty combo box, it becomes current, and stays so when no key
    // equals select.
    Driver->addItem(QString(), QVariant());
    for (std::size_t i = 0; i < drivers_.recordCount(); ++i) {
        const auto& row = drivers_.row(i);
        const long long key = row[static_cast<std::size_t>(drivers_.columnIndex("UNIKEY"))].asInt();
        Driver->addItem(
            QString::fromStdString(row[static_cast<std::size_t>(drivers_.columnIndex("FIO"))].asText()), key);
        if (key == select)
            Driver->setCurrentIndex(Driver->count() - 1);
    }
}

void TFormReports_taxi_sum::FormShow() {
    const QDate today = QDate::currentDate();
    Date1->setDate(today);
    Date2->setDate(today);
    Time1->setTime(QTime(9, 0));
    Time2->setTime(QTime(21, 0));
    // Kinds 2 and 5 offer a shift, kind 3 a driver; kinds 1 and 7 ask for the period alone.
    PanelSmena->setVisible(kind_ == 2 || kind_ == 5);
    PanelDriver->setVisible(kind_ == 3);
    if (kind_ == 2 || kind_ == 5) {
        Smena->clear();
        Smena->addItem(QString(), QVariant());
        // The shifts come with the employees' screens; an office database without them
        // offers no shift to choose.
        if (db::Catalogue::Instance().find("smena_up"))
            DbLink().Guard(QStringLiteral("TFormReports_taxi_sum.Smena"), [&] {
                db::Call c("smena_up");
                c.set("@R", proc::smena_up::List);
                shifts_ = DbLink().conn().open(c);
            });
        // When the procedure is not in the catalogue shifts_ has not been filled, so the loop adds
        // nothing and the blank row, meaning no shift, is the only choice.
        for (std::size_t i = 0; i < shifts_.recordCount(); ++i) {
            const auto& row = shifts_.row(i);
            Smena->addItem(
                QString::fromStdString(
                    row[static_cast<std::size_t>(shifts_.columnIndex("SmenaName"))].asText()),
                static_cast<long long>(row[static_cast<std::size_t>(shifts_.columnIndex("UNIKEY"))].asInt()));
        }
    }
    if (kind_ == 3)
        fillDrivers(QStringLiteral(" OR v_state=1 ORDER BY FIO"), 0);
}

void TFormReports_taxi_sum::DriverPickClick() {
    // A key of 0 means no driver was picked, and the present list and selection are kept.
    // Otherwise the list is read again with the picked key added to the condition, and that driver
    // is selected.
    const long long key = DriversHook().PickDriver(QString());
    if (key == 0)
        return;
    fillDrivers(QStringLiteral(" OR DDD.v_state=1 OR DDD.UniKey=") + QString::number(key) +
                    QStringLiteral(" ORDER BY FIO"),
                key);
}

void TFormReports_taxi_sum::OKClick() {
    // Joins a date and a time into one value with the seconds at zero, so an end time of 21:00 is
    // sent as 21:00:00.
    auto moment = [](QDateEdit* d, QTimeEdit* t) {
        const QDate x = d->date();
        const QTime y = t->time();
        return db::Value(db::DateTime::FromCivil(x.year(), x.month(), x.day(), y.hour(), y.minute(), 0));
    };
    db::Call c("reports");
    c.set("@R", Code(kind_)).set("@Date1", moment(Date1, Time1)).set("@Date2", moment(Date2, Time2));
    // @Unikey is set for every kind, as null unless kind 3 has a driver chosen, while @smena is
    // set only for kinds 2 and 5, as null when the blank row is current.
    const QVariant driver = kind_ == 3 ? Driver->currentData() : QVariant();
    c.set("@Unikey", driver.isValid() ? db::Value(driver.toLongLong()) : db::Value());
    if (kind_ == 2 || kind_ == 5) {
        const QVariant shift = Smena->currentData();
        c.set("@smena", shift.isValid() ? db::Value(shift.toLongLong()) : db::Value());
    }
    db::Recordset rows;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = DbLink().Guard(QStringLiteral("TFormReports_taxi_sum.OKClick"), [&] {
        DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        rows = DbLink().conn().open(c);
    });
    // Restored before the result is examined, so that both the failing and the successful path
    // leave with the normal cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        reject();
        return;
    }
    // The dialog is accepted only after PrintStandard returns; until then a further click on OK
    // must not start the report again.
    OK->setEnabled(false);
    PanelSmena->setEnabled(false);
    PanelDriver->setEnabled(false);
    // The office's short formats ("01.03.2026", "07:00") whatever language the machine runs in.
    const QLocale loc(QLocale::Russian, QLocale::Russia);
    // The texts themselves: a template prints a variable as it stands.
    auto quoted = [](const QString& s) { return db::Value(s.toStdString()); };
    // All kinds pass the same six names. Those that do not apply hold an empty text instead of
    // being left out, because the engine treats an unknown variable in a template as an error.
    std::map<QString, db::Value> vars{
        {QStringLiteral("DD1"), quoted(loc.toString(Date1->date(), QLocale::ShortFormat))},
        {QStringLiteral("DD2"), quoted(loc.toString(Date2->date(), QLocale::ShortFormat))},
        {QStringLiteral("TT1"), quoted(loc.toString(Time1->time(), QLocale::ShortFormat))},
        {QStringLiteral("TT2"), quoted(loc.toString(Time2->time(), QLocale::ShortFormat))},
        {QStringLiteral("Driver_"), quoted(kind_ == 3 ? Driver->currentText() : QString())},
        {QStringLiteral("smena"), quoted(kind_ == 2 || kind_ == 5 ? Smena->currentText() : QString())},
    };
    std::map<QString, db::Recordset> sets;
    // The templates find the rows by this dataset name, so it has to match the one written in
    // them. rows is moved from here and must not be read afterwards.
    sets[QStringLiteral("Operators_FR4_Dataset")] = std::move(rows);
    PrintStandard(this, Template(kind_), ReportName(kind_), std::move(sets), vars);
    accept();
}

}  // namespace dorvik::desktop::reports
