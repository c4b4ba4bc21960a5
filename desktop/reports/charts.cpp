/*
 * Draws bar charts of counts over a chosen period and maintains the list of chart kinds, each a
 * name with an SQL query. RefreshKinds loads the kinds into a tickable list, Build runs the ticked
 * ones in turn through P_Charts and stores their rows in built, and draw turns built into a fresh
 * QChart for the view. Printing and saving work from the view, so they query nothing and give the
 * last drawn chart. NewKind and EditKind change kinds through TFormAddChart and then reload the
 * list.
 */
#include "desktop/reports/charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include "database/procedures/codes/P_Charts.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "platform/db/call.h"

namespace dorvik::desktop::reports {

namespace {

// Kinds below this key come with the system and change only in developer mode.
constexpr long long kFirstUserKind = 10000;

// Data kept on each list item: the key goes to P_Charts, the query text fills the edit dialog, and
// the name becomes the series title.
enum Role { KeyRole = Qt::UserRole, SqlRole, NameRole };

QPushButton* AddRadio(QButtonGroup* g, QLayout* lay, const QString& caption, int id) {
    auto* b = new QRadioButton(caption);
    g->addButton(b, id);
    lay->addWidget(b);
    return nullptr;
}

}  // namespace

TFormAddChart::TFormAddChart(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddChart"));
    setWindowTitle(QStringLiteral("Параметры графика"));
    resize(560, 420);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Название графика:"), this));
    ChartName = new QLineEdit(this);
    ChartName->setMaxLength(32);
    lay->addWidget(ChartName);
    lay->addWidget(new QLabel(QStringLiteral("SQL запрос:"), this));
    ChartSQL = new QPlainTextEdit(this);
    lay->addWidget(ChartSQL, 1);
    // The numbers given for @ChartType are the button ids of GroupBy in TFrameChart, and Build
    // reads the two result columns by these names, so a change here or there needs the other.
    lay->addWidget(
        new QLabel(QStringLiteral("Входные параметры: @Date1 - дата начала периода, @Date2 - дата окончания "
                                  "периода, @ChartType - тип графика (0-часы, 1-дни, 2-месяцы)\n"
                                  "Результат: ChartLabel - текст метки, ChartCount - значение (число)"),
                   this));
    auto* buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

// QDialog's accept and reject both end in done, so the check covers acceptance by any of their
// callers. Returning without the base call keeps the dialog open with the typed text; a rejection
// passes unchecked.
void TFormAddChart::done(int r) {
    if (r == QDialog::Accepted) {
        QString msg;
        if (ChartName->text().isEmpty())
            msg += QStringLiteral("Не введено название графика! ");
        if (ChartSQL->toPlainText().isEmpty())
            msg += QStringLiteral("Не введен SQL запрос!");
        if (!msg.isEmpty()) {
            UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
            return;
        }
    }
    QDialog::done(r);
}

TFrameChart::TFrameChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameChart"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    // An empty hint makes the caption its own tooltip.
    auto act = [this, bar](const QString& caption, const QString& hint, void (TFrameChart::*slot)()) {
        QAction* a = bar->addAction(caption);
        a->setToolTip(hint.isEmpty() ? caption : hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    act(QStringLiteral("Построить"), {}, &TFrameChart::Build);
    act(QStringLiteral("Печать"), {}, &TFrameChart::PrintChart);
    act(QStringLiteral("Сохранить в файл"), {}, &TFrameChart::SaveToFile);
    act(QStringLiteral("Новый"), QStringLiteral("Новый тип графика"), &TFrameChart::NewKind);
    act(QStringLiteral("Изменить"), QStringLiteral("Изменить SQL запрос построения графика"),
        &TFrameChart::EditKind);
    act(QStringLiteral("Обновить"), {}, &TFrameChart::RefreshKinds);
    lay->addWidget(bar);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Kinds = new QListWidget(this);
    Kinds->setObjectName(QStringLiteral("ChartKinds"));
    Kinds->setMaximumWidth(260);
    left->addWidget(Kinds, 1);

    auto* period = new QGroupBox(QStringLiteral("Период для анализа:"), this);
    auto* pl = new QVBoxLayout(period);
    auto timeEdit = [this](const QString& text) {
        auto* e = new QLineEdit(text, this);
        // The mask fixes the shape only: 99:99 can still be typed, which is why Build parses the
        // text and refuses an invalid time.
        e->setInputMask(QStringLiteral("00:00"));
        e->setMaximumWidth(60);
        return e;
    };
    // The references let one helper create the widgets and store them in the member pointers,
    // Date1 with Time1 and Date2 with Time2.
    auto row = [&](QDateEdit*& d, QLineEdit*& t, const QString& time) {
        auto* r = new QHBoxLayout;
        d = new QDateEdit(this);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        t = timeEdit(time);
        r->addWidget(d);
        r->addWidget(t);
        pl->addLayout(r);
    };
    row(Date1, Time1, QStringLiteral("00:00"));
    row(Date2, Time2, QStringLiteral("23:59"));
    left->addWidget(period);

    auto* by = new QGroupBox(QStringLiteral("Выводить графики по:"), this);
    auto* bl = new QVBoxLayout(by);
    GroupBy = new QButtonGroup(this);
    AddRadio(GroupBy, bl, QStringLiteral("часам"), 0);
    AddRadio(GroupBy, bl, QStringLiteral("дням"), 1);
    AddRadio(GroupBy, bl, QStringLiteral("месяцам"), 2);
    // One button is checked from the start and the group is exclusive, so checkedId gives 0, 1 or
    // 2 and not -1. Build passes that id on as @ChartType.
    GroupBy->button(1)->setChecked(true);
    left->addWidget(by);

    auto* st = new QGroupBox(QStringLiteral("Стиль:"), this);
    auto* sl = new QVBoxLayout(st);
    Style = new QButtonGroup(this);
    AddRadio(Style, sl, QStringLiteral("нет"), 0);
    AddRadio(Style, sl, QStringLiteral("в линию"), 1);
    AddRadio(Style, sl, QStringLiteral("в столбец"), 2);
    Style->button(1)->setChecked(true);
    left->addWidget(st);
    body->addLayout(left);

    View = new QChartView(new QChart(), this);
    View->setRenderHint(QPainter::Antialiasing);
    body->addWidget(View, 1);
    lay->addLayout(body, 1);
}

// Call once the frame is constructed. The period runs from 00:00 seven days ago to 23:59 today, so
// grouping by days spans eight dates. The kinds must be loaded before Build, which reads their
// ticks.
void TFrameChart::InitFrame() {
    const QDate today = QDate::currentDate();
    Date1->setDate(today.addDays(-7));
    Date2->setDate(today);
    RefreshKinds();
    Build();
}

// Reloads the kinds and starts the ticks afresh: the first kind is ticked and current, the others
// are unticked, whatever the user had chosen before.
void TFrameChart::RefreshKinds() {
    db::Recordset rs;
    if (!DbLink().Guard(QStringLiteral("TFrameChart.RefreshKinds"), [&] {
            db::Call c("P_Charts");
            c.set("@R", proc::P_Charts::List);
            rs = DbLink().conn().open(c);
        }))
        return;
    // Cleared only after the query has succeeded, so a failed reload leaves the old list and its
    // ticks in place.
    Kinds->clear();
    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
        rs.setPosition(i);
        auto* item = new QListWidgetItem(QString::fromStdString(rs["ChartName"].asText()), Kinds);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(KeyRole, static_cast<long long>(rs["UniKey"].asInt()));
        item->setData(SqlRole, QString::fromStdString(rs["ChartSQL"].asText()));
        item->setData(NameRole, item->text());
    }
    if (Kinds->count() > 0) {
        Kinds->item(0)->setCheckState(Qt::Checked);
        Kinds->setCurrentRow(0);
    }
}

void TFrameChart::Build() {
    // Joins a date and a time field into one moment with zero seconds. On an invalid time it
    // reports the text, leaves out untouched and returns false.
    auto moment = [this](QDateEdit* d, QLineEdit* t, db::DateTime& out) {
        const QTime time = QTime::fromString(t->text(), QStringLiteral("HH:mm"));
        if (!time.isValid()) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("'") + t->text() + QStringLiteral("' - неверное время"),
                                Ui::Error, Ui::Ok);
            return false;
        }
        const QDate x = d->date();
        out = db::DateTime::FromCivil(x.year(), x.month(), x.day(), time.hour(), time.minute(), 0);
        return true;
    };
    // Emptied before the times are checked, so after a wrong time draw shows an empty chart
    // instead of bars from an earlier period.
    built.clear();
    db::DateTime from, to;
    if (!moment(Date1, Time1, from) || !moment(Date2, Time2, to)) {
        draw();
        return;
    }
    for (int i = 0; i < Kinds->count(); ++i) {
        QListWidgetItem* item = Kinds->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        Series s{item->data(NameRole).toString(), {}};
        db::Recordset rs;
        // The override is restored right after Guard, before the result is tested, so that leaving
        // the loop on a failure doesn't keep the wait cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = DbLink().Guard(QStringLiteral("TFrameChart.Build"), [&] {
            db::Call c("P_Charts");
            c.set("@R", proc::P_Charts::Run)
                .set("@Date1", from)
                .set("@Date2", to)
                .set("@ChartType", GroupBy->checkedId());
            // Only the key is sent, not the query text held by the item, so an edited query has to
            // be saved before it can affect a chart.
            c.set("@UniKey", item->data(KeyRole).toLongLong());
            rs = DbLink().conn().open(c);
        });
        QGuiApplication::restoreOverrideCursor();
        // A failed kind stops the build; the series built so far stay.
        if (!ok)
            break;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            rs.setPosition(r);
            s.points.emplace_back(QString::fromStdString(rs["ChartLabel"].asText()),
                                  rs["ChartCount"].asInt());
        }
        built.push_back(std::move(s));
    }
    draw();
}

// Builds a new chart from built alone and puts it in the view. With no series it still shows an
// empty chart with a scale from 0 to 1.
void TFrameChart::draw() {
    auto* chart = new QChart();
    // Categories are the labels of all series, each once, in order of first appearance. A label
    // found only in a later series therefore goes to the right end.
    QStringList labels;
    for (const Series& s : built)
        for (const auto& [label, value] : s.points)
            if (!labels.contains(label))
                labels << label;
    auto* axisX = new QBarCategoryAxis(chart);
    axisX->append(labels);
    auto* axisY = new QValueAxis(chart);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // Starts at 1 so that the scale has a height even when there are no rows or all counts are
    // zero.
    long long top = 1;
    // Bars match categories by position, so each set needs one value per label, with 0 where the
    // kind has none. Rows sharing a label are added up: counts 2 and 3 give one bar of 5. It also
    // raises top, so all sets must be made before the scale is computed.
    auto makeSet = [&labels, &top](const Series& s) {
        auto* set = new QBarSet(s.title);
        for (const QString& l : labels) {
            long long v = 0;
            for (const auto& [label, value] : s.points)
                if (label == l)
                    v += value;
            top = std::max(top, v);
            *set << static_cast<qreal>(v);
        }
        return set;
    };
    // A series can be attached only to axes of the chart it belongs to, so addSeries comes first.
    auto attach = [&](QAbstractBarSeries* series) {
        series->setLabelsVisible(true);
        chart->addSeries(series);
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    };
    // The style is read only while drawing, so another choice shows at the next Build.
    const int style = Style->checkedId();
    if (style == 0) {
        // Each kind over the whole width: the bars stand one over another.
        for (const Series& s : built) {
            auto* series = new QBarSeries;
            series->append(makeSet(s));
            attach(series);
        }
    } else if (!built.empty()) {
        QAbstractBarSeries* series = style == 2 ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                                : static_cast<QAbstractBarSeries*>(new QBarSeries);
        long long stackedTop = 0;
        for (const Series& s : built) {
            series->append(makeSet(s));
            long long sum = 0;
            for (const auto& p : s.points) sum += p.second;
            stackedTop += sum;
        }
        if (style == 2)
            top = std::max(top, stackedTop);
        attach(series);
    }
    // Counts: whole steps from zero, about five of them, and no fractions on the scale.
    const long long step = std::max(1LL, (top + 4) / 5);
    axisY->setTickType(QValueAxis::TicksDynamic);
    axisY->setTickAnchor(0);
    axisY->setTickInterval(static_cast<qreal>(step));
    axisY->setLabelFormat(QStringLiteral("%d"));
    axisY->setRange(0, static_cast<qreal>((top + step - 1) / step * step));
    // setChart gives the view the new chart and hands the former one back to the caller, so it is
    // deleted here, after the swap.
    QChart* old = View->chart();
    View->setChart(chart);
    delete old;
}

// The preview may ask for painting repeatedly, for example after a change of page settings, so the
// handler renders the view anew each time.
void TFrameChart::PrintChart() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QPainter painter(p);
        const QRect page = p->pageLayout().paintRectPixels(p->resolution());
        // The target is the upper half of the printable area, at the printer's resolution; render
        // keeps the view's proportions within it.
        View->render(&painter, QRectF(0, 0, page.width(), page.height() / 2));
    });
    UiService().exec(dialog);
}

void TFrameChart::SaveToFile() {
    TFileDialog d(this, QStringLiteral("Сохранить график в файл"), QStringLiteral("chart.bmp"),
                  QStringLiteral("Файлы картинок (*.bmp);;Все файлы (*.*)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("bmp"));
    if (UiService().exec(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return;
    if (RefuseDatabaseFile(this, d.selectedFiles().first()))
        return;
    // Saves a picture of the widget at its present size on screen. The format is fixed, so the
    // contents are BMP whatever extension the user typed.
    if (!View->grab().save(d.selectedFiles().first(), "BMP"))
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Не удалось сохранить файл ") + d.selectedFiles().first(),
                            Ui::Error, Ui::Ok);
}

bool TFrameChart::editAllowed() {
    // Checked when the button is pressed: the right may have been taken since the screen opened.
    if (Session().CheckRight(QStringLiteral("ChartEdit"), QStringLiteral("Enabled")))
        return true;
    UiService().message(this, QStringLiteral("Предупреждение"),
                        QStringLiteral("Нет права на изменение типов графиков."), Ui::Warning, Ui::Ok);
    return false;
}

void TFrameChart::NewKind() {
    if (!editAllowed())
        return;
    TFormAddChart d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // The dialog can stay open for long, so the right is checked again just before the write.
    if (!editAllowed())
        return;
    if (DbLink().Guard(QStringLiteral("TFrameChart.NewKind"), [&] {
            db::Call c("P_Charts");
            c.set("@R", proc::P_Charts::Add).set("@ChartName", d.ChartName->text().toStdString());
            c.set("@ChartSQL", d.ChartSQL->toPlainText().toStdString()).out("@UniKey");
            DbLink().conn().execute(c);
        }))
        RefreshKinds();
}

// Works on the current row, not on the ticked ones, and does nothing when no row is current.
void TFrameChart::EditKind() {
    QListWidgetItem* item = Kinds->currentItem();
    if (!item)
        return;
    if (!editAllowed())
        return;
    const long long key = item->data(KeyRole).toLongLong();
    TFormAddChart d(this);
    d.ChartName->setText(item->data(NameRole).toString());
    d.ChartSQL->setPlainText(item->data(SqlRole).toString());
    // System kinds still open, so their query can be read, but OK is disabled outside developer
    // mode. Key 9999 is locked this way, 10000 is not.
    d.OK->setEnabled(key >= kFirstUserKind || Session().developerMode);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // Repeats the condition behind the OK button, so the write doesn't depend on the button's
    // state alone.
    if (key < kFirstUserKind && !Session().developerMode)
        return;
    if (!editAllowed())
        return;
    if (DbLink().Guard(QStringLiteral("TFrameChart.EditKind"), [&] {
            db::Call c("P_Charts");
            c.set("@R", proc::P_Charts::Save).set("@ChartName", d.ChartName->text().toStdString());
            c.set("@ChartSQL", d.ChartSQL->toPlainText().toStdString()).set("@UniKey", key);
            DbLink().conn().execute(c);
        }))
        RefreshKinds();
}

}  // namespace dorvik::desktop::reports
