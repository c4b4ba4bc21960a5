/*
 * Keeps the announcements and shows the employees' one as a line running through the main window.
 * TFrameAds lists them and opens TFormAddAds to add or change one; the frame chooses the procedure
 * code and the key, and the card binds the rest of the parameters with bindAds. The card splits
 * each moment into a date and a time field and joins them again for its checks and for saving.
 * AdsTicker asks the database again every minute and moves the text by one character on a faster
 * timer. RegisterAdsScreens ties both to the main window's actions.
 */
#include "desktop/admin/ads.h"
#include "database/procedures/codes/P_ADS.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Who the announcement is for: employees, drivers, anyone else.
QIcon AudiencePicture(const db::Value& type) {
    switch (type.asInt()) {
        case 0:
            return ImageList1().Icon(89);
        case 1:
            return ImageList1().Icon(122);
        default:
            return ImageList1().Icon(123);
    }
}

const QString kDates = QStringLiteral("dd.mm.yyyy hh:nn");

// The date typed in a date field, or none; `typed` tells whether anything was typed.
db::Value DateOf(const FieldCard& card, const char* name, bool* typed = nullptr) {
    // The raw text is needed because the card's value is null both for an empty field and for a
    // text that is no date.
    if (typed)
        *typed = !static_cast<QLineEdit*>(card.control(name))->text().trimmed().isEmpty();
    return card.value(name);
}

// The date of one field with the time of day of another.
db::Value Joined(const FieldCard& card, const char* date, const char* time) {
    // Without a date the time is ignored, so an empty end date with 23:59 beside it still means no
    // end.
    const db::Value d = card.value(date);
    if (d.isNull())
        return {};
    return db::Value(JoinDateTime(d.asDateTime(), card.value(time).asDateTime()));
}

}  // namespace

// ---- the list ----

TFrameAds::TFrameAds(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameAds"));
    logName = QStringLiteral("TFrameAds");
    procedure = "P_ADS";
    keyField = "AdsKey";
    listCode = proc::P_ADS::List;
    deleteCode = proc::P_ADS::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    std::vector<GridColumn> cols{{"AdsType", QStringLiteral("В"), 24},
                                 {"ShortName", QStringLiteral("Краткое наименование"), 260},
                                 {"DateBegin", QStringLiteral("Показывать с"), 110},
                                 {"DateEnd", QStringLiteral("Показывать ПО"), 110},
                                 {"FIO", QStringLiteral("Создал"), 160},
                                 {"DateCreate", QStringLiteral("Дата создания"), 110},
                                 {"ZAKAZ_TYPE", QStringLiteral("Тип ТС"), 110}};
    cols[0].picture = AudiencePicture;
    // These indexes are DateBegin, DateEnd and DateCreate in the list above; moving a column means
    // changing them, and index 0 for the picture too.
    for (int i : {2, 3, 5}) cols[static_cast<std::size_t>(i)].datePattern = kDates;
    model->setColumns(cols);
    model->applyWidths(MainGrid);

    // Refresh is already on the bar here. It is taken off and put back after the three new actions
    // so that it stands behind them.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QString(), true, [this] { Change(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true, [this] { deleteCurrent(); });
    toolBar->addAction(refresh);
    toolBar->addSeparator();
    // "Now" is the program's clock, written into the condition as a literal.
    addPeriodAction(QStringLiteral("All"), QStringLiteral("Все"), [] { return QString(); });
    // Only the end is compared, so an announcement that has not begun yet is listed here as well.
    // The clock is read when the condition is built, not when the action is created.
    addPeriodAction(QStringLiteral("Active"), QStringLiteral("Действующие"), [] {
        return QStringLiteral(" AND (DateEnd IS NULL OR (DateEnd IS NOT NULL AND DateEnd>=") +
               SqlDateLiteral(db::Now()) + QStringLiteral("))");
    });
    // The complement of the condition above: an end at exactly the present moment still counts as
    // active, and a missing end never lands here.
    addPeriodAction(QStringLiteral("NotActive"), QStringLiteral("Недействующие"), [] {
        return QStringLiteral(" AND (DateEnd IS NOT NULL AND DateEnd<") + SqlDateLiteral(db::Now()) +
               QStringLiteral(")");
    });
    addPeriodFilterAction();
    filterColumns = {{QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                     {QStringLiteral("Дата начала"), QStringLiteral("DateBegin"), 11},
                     {QStringLiteral("Направление"), QStringLiteral("AdsType"), 3, true}};
    filterValues = {{QStringLiteral("AdsType"), 0, QStringLiteral("Сотрудники")},
                    {QStringLiteral("AdsType"), 1, QStringLiteral("Водители")}};
    showRowCount(QStringLiteral("Всего"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Change(); });
}

void TFrameAds::InitFrame(long long key) {
    applyRights();
    runPeriod(QStringLiteral("Active"));
    if (key)
        locate(key);
}

// The card lives on the stack and onAccept captures it and `key` by reference; that holds because
// exec returns before either goes away.
void TFrameAds::New() {
    TFormAddAds f(this);
    f.Load(nullptr, 0);
    long long key = 0;
    f.onAccept = [&] {
        db::Call c("P_ADS");
        c.set("@R", proc::P_ADS::Add);
        f.bindAds(c);
        // The procedure returns the new row's key here; it is what the list looks for after the
        // card closes.
        c.out("@AdsKey");
        if (!write(c, false, false))
            return false;
        key = c.get("@AdsKey").asInt();
        return true;
    };
    if (UiService().exec(f) != QDialog::Accepted)
        return;
    // The new row is not among the loaded ones until the list is read again, so this comes before
    // locate.
    Refresh();
    locate(key);
}

void TFrameAds::Change() {
    if (model->recordset().empty())
        return;
    // Key and row are taken before the card opens, so the save goes to the announcement that was
    // loaded into it. A view without a current index gives row -1, which becomes 0.
    const long long key = currentKey();
    const int row = std::max(0, MainGrid->currentIndex().row());
    TFormAddAds f(this);
    f.Load(&model->recordset(), static_cast<std::size_t>(row));
    f.onAccept = [&] {
        db::Call c("P_ADS");
        c.set("@R", proc::P_ADS::Save).set("@AdsKey", key);
        f.bindAds(c);
        return write(c, false, false);
    };
    if (UiService().exec(f) == QDialog::Accepted)
        Refresh();
}

// ---- the card ----

TFormAddAds::TFormAddAds(QWidget* parent) : FieldCard(QStringLiteral("Объявление"), parent) {
    setObjectName(QStringLiteral("FormAddAds"));
    // The order of the three audiences gives the stored AdsType codes 0, 1 and 2, so new ones
    // belong at the end. The default times make a pair of bare dates cover whole days: from 00:00
    // of the first to 23:59 of the last.
    addFields(
        {{"AdsType",
          FieldKind::Index,
          QStringLiteral("Показывать:"),
          QString(),
          db::Value(0),
          0,
          {QStringLiteral("сотрудникам"), QStringLiteral("водителям"),
           QStringLiteral("клиентам - организациям")}},
         {"DateBegin", FieldKind::Date, QStringLiteral("Показывать с"), QString(), {}, 0, {}},
         {"TimeBegin", FieldKind::Time, QString(), QString(), db::Value(TimeOfDay(0, 0)), 0, {}},
         {"DateEnd", FieldKind::Date, QStringLiteral("Показывать по"), QString(), {}, 0, {}},
         {"TimeEnd", FieldKind::Time, QString(), QString(), db::Value(TimeOfDay(23, 59)), 0, {}},
         {"ShortName", FieldKind::Text, QStringLiteral("Краткое содержание:"), QString(), {}, 128, {}},
         {"AdsText", FieldKind::Memo, QStringLiteral("Содержание объявления:"), QString(), {}, 4000, {}}});

    // The transport type: a choice from the list, the picker and a button that clears it.
    CarTypeGroup = new QGroupBox(QStringLiteral("Только для типа транспортного средства:"), this);
    auto* row = new QHBoxLayout(CarTypeGroup);
    auto* carType = new QComboBox(CarTypeGroup);
    carType->setObjectName(QStringLiteral("CarType"));
    // The blank first item carries no data and stands for no restriction. Clearing the choice and
    // failing to find a key both lead to index 0, so it must stay first.
    carType->addItem(QString(), QVariant());
    const db::Recordset& types = Refs().ref("ZAKAZ_TYPE");
    // Each item shows the type's name and carries its UniKey; the lookups by findData use the same
    // integer type.
    for (std::size_t r = 0; r < types.recordCount(); ++r)
        carType->addItem(
            QString::fromStdString(
                types.row(r).at(static_cast<std::size_t>(types.columnIndex("ZAKAZ_TYPE"))).asText()),
            QVariant::fromValue<qlonglong>(
                types.row(r).at(static_cast<std::size_t>(types.columnIndex("UniKey"))).asInt()));
    auto* pick = new QPushButton(QStringLiteral("..."), CarTypeGroup);
    pick->setObjectName(QStringLiteral("PickCarType"));
    auto* clear = new QPushButton(QStringLiteral("X"), CarTypeGroup);
    clear->setObjectName(QStringLiteral("ClearCarType"));
    row->addWidget(carType, 1);
    row->addWidget(pick);
    row->addWidget(clear);
    form(QString())->addRow(CarTypeGroup);
    // The picker starts from the present key, or from 0 for the blank item. Its result 0 leaves
    // the choice alone, and a key the list does not hold gives -1 from findData, which becomes the
    // blank item.
    connect(pick, &QPushButton::clicked, this, [carType] {
        const QVariant now = carType->currentData();
        if (const std::int32_t k =
                PickTransportType(now.isValid() ? static_cast<std::int32_t>(now.toLongLong()) : 0))
            carType->setCurrentIndex(std::max(0, carType->findData(QVariant::fromValue<qlonglong>(k))));
    });
    connect(clear, &QPushButton::clicked, this, [carType] { carType->setCurrentIndex(0); });
    connect(static_cast<QComboBox*>(control("AdsType")), &QComboBox::currentIndexChanged, this,
            [this] { audienceChanged(); });

    // A check returns the message to show, or an empty string when the card passes.
    checks.push_back([this] {
        bool typed = false;
        const db::Value begin = DateOf(*this, "DateBegin", &typed);
        return begin.isNull() ? QStringLiteral("Не введена дата Начала!") : QString();
    });
    checks.push_back([this] {
        bool typed = false;
        const db::Value end = DateOf(*this, "DateEnd", &typed);
        // A typed text that is no date would silently become "no end".
        if (typed && end.isNull())
            return QStringLiteral("Неверная дата окончания!");
        const db::Value from = Joined(*this, "DateBegin", "TimeBegin"),
                        to = Joined(*this, "DateEnd", "TimeEnd");
        // An open end has nothing to compare with, so the announcement may run without limit.
        if (from.isNull() || to.isNull())
            return QString();
        // Equal moments are refused too: 10:00 to 10:00 of one day fails, while the default 00:00
        // to 23:59 of one day passes.
        return to.asDateTime() <= from.asDateTime() ? QStringLiteral("Дата начала больше даты окончания!")
                                                    : QString();
    });
}

void TFormAddAds::Load(const db::Recordset* rows, std::size_t row) {
    // Everything goes back to the defaults first, so nothing is left over from an earlier load.
    setDefaults();
    auto* carType = findChild<QComboBox*>(QStringLiteral("CarType"));
    carType->setCurrentIndex(0);
    if (!rows) {
        // A new announcement starts today.
        int y, mo, d, h, mi, s;
        // Taking the moment apart and rebuilding it from year, month and day drops the time: 15:20
        // today becomes 00:00 today.
        db::Now().ToCivil(y, mo, d, h, mi, s);
        setValue("DateBegin", db::Value(db::DateTime::FromCivil(y, mo, d)));
    } else {
        fillFrom(*rows, row);
        // Each date field shows the date, its time field the time.
        for (const auto& [date, time] :
             {std::pair{"DateBegin", "TimeBegin"}, std::pair{"DateEnd", "TimeEnd"}}) {
            const db::Value v = rows->row(row).at(static_cast<std::size_t>(rows->columnIndex(date)));
            // The time field is left as it is, since Joined ignores it while the date is empty.
            if (v.isNull()) {
                setValue(date, {});
                continue;
            }
            int y, mo, d, h, mi, s;
            v.asDateTime().ToCivil(y, mo, d, h, mi, s);
            setValue(date, db::Value(db::DateTime::FromCivil(y, mo, d)));
            setValue(time, db::Value(TimeOfDay(h, mi, s)));
        }
        // The column may be absent from the rows or null in this one; the choice then stays at the
        // blank item set above.
        const int c = rows->columnIndex("CarType");
        const db::Value type = c < 0 ? db::Value() : rows->row(row).at(static_cast<std::size_t>(c));
        if (!type.isNull())
            carType->setCurrentIndex(
                std::max(0, carType->findData(QVariant::fromValue<qlonglong>(type.asInt()))));
    }
    // Called directly because the combo box signals only a change of index: loading an audience
    // equal to the one already set would otherwise leave the group's visibility unset.
    audienceChanged();
}

// Hiding the group does not clear the chosen type; bindAds leaves it out for audience 0, and it
// reappears if the audience is switched back.
void TFormAddAds::audienceChanged() {
    CarTypeGroup->setVisible(value("AdsType").asInt() != 0);
}

// Binds what adding and saving have in common. The caller sets @R, and @AdsKey as an input for a
// save or an output for a new row.
void TFormAddAds::bindAds(db::Call& c) const {
    // An audience box with nothing selected gives a negative index, which is sent as 0, the
    // employees.
    const int audience = value("AdsType").asInt32();
    const QVariant type = findChild<QComboBox*>(QStringLiteral("CarType"))->currentData();
    c.set("@ShortName", value("ShortName"))
        .set("@AdsText", value("AdsText"))
        .set("@AdsType", audience < 0 ? 0 : audience)
        .set("@DateBegin", Joined(*this, "DateBegin", "TimeBegin"))
        .set("@DateEnd", Joined(*this, "DateEnd", "TimeEnd"))
        .set("@UserCreate", Session().user.CurrentUserUniKey)
        // The employees' line is for everybody.
        .set("@CarType", audience != 0 && type.isValid() ? db::Value(type.toLongLong()) : db::Value());
}

// ---- the running line ----

AdsTicker::AdsTicker(TMainForm& main) : QObject(&main), main_(main) {
    // The main window is this object's parent and deletes it, so the reference main_ stays good
    // for the ticker's whole life.
    setObjectName(QStringLiteral("AdsTicker"));
    TimerAdsReload = new QTimer(this);
    TimerAdsReload->setObjectName(QStringLiteral("TimerAdsReload"));
    TimerAdsReload->setInterval(60000);
    connect(TimerAdsReload, &QTimer::timeout, this, [this] { AdsUpdate(); });
    TimerAdsRunning = new QTimer(this);
    TimerAdsRunning->setObjectName(QStringLiteral("TimerAdsRunning"));
    // One character every 200 ms: a text of 100 characters comes round in 20 seconds.
    TimerAdsRunning->setInterval(200);
    connect(TimerAdsRunning, &QTimer::timeout, this, [this] { TimerAdsRunningTimer(); });
    // The line starts with the window, after the login.
    main.installEventFilter(this);
}

bool AdsTicker::eventFilter(QObject* watched, QEvent* event) {
    // The window is shown again each time it is restored from hiding; started_ lets only the first
    // time start the reload timer. The event itself is always passed on.
    if (watched == &main_ && event->type() == QEvent::Show && !started_) {
        started_ = true;
        TimerAdsReload->start();
        AdsUpdate();
    }
    return QObject::eventFilter(watched, event);
}

void AdsTicker::AdsUpdate() {
    // Without a connection the line keeps its last text and goes on running; the next tick of the
    // reload timer tries again.
    if (!DbLink().connected()) {
        LogLine(QStringLiteral("TMainForm.AdsUpdateExecute: database not connected") +
                QStringLiteral("выполнение"));
        return;
    }
    LogLine(QStringLiteral("AdsUpdate:") + QStringLiteral("выполнение"));
    QString text;
    const bool ok = DbLink().Guard(QStringLiteral("TMainForm.AdsUpdate"), [&] {
        db::Recordset rs =
            DbLink().conn().open(db::Call("P_ADS").set("@R", proc::P_ADS::InForce).set("@AdsType", 0));
        // Only the first row in force is shown. The space in front separates the end of the text
        // from its beginning once it runs in a circle.
        if (!rs.empty())
            text = QLatin1Char(' ') +
                   QString::fromStdString(
                       rs.row(0).at(static_cast<std::size_t>(rs.columnIndex("AdsText"))).asText());
    });
    // After an error `text` is empty, which would look like no announcement; leaving here keeps
    // the present line.
    if (!ok)
        return;
    // Compared with lastText and not with the label, whose text is already rotated. An unchanged
    // announcement is not set again, or the line would jump back to its beginning every minute.
    if (text != lastText) {
        lastText = text;
        if (!text.isEmpty()) {
            main_.LabelAds->setText(text);
            main_.PanelAds->show();
            TimerAdsRunning->start();
        } else {
            main_.PanelAds->hide();
            TimerAdsRunning->stop();
        }
    } else if (text.isEmpty()) {
        // Reached when the previous text was empty too, as on a first load that finds nothing: the
        // panel must still be hidden.
        main_.PanelAds->hide();
        TimerAdsRunning->stop();
    }
}

void AdsTicker::TimerAdsRunningTimer() {
    const QString t = main_.LabelAds->text();
    // Moves the first character to the end, so " abc" becomes "abc " and then "bc a". A text of
    // one character or none has nothing to rotate.
    if (t.size() > 1)
        main_.LabelAds->setText(t.mid(1) + t.at(0));
}

// Must run before the main window is first shown: the ticker starts on that Show event and would
// otherwise wait for a later one.
void RegisterAdsScreens(TMainForm& main) {
    main.wire("Ads", [&main] {
        auto* f = new TFrameAds(main.Panel2);
        main.ShowInWorkPanel(f, [f] { f->InitFrame(0); });
    });
    // No variable keeps the ticker after this function; the window owns it as its parent, which
    // also keeps the pointer in the action below good.
    auto* ticker = new AdsTicker(main);
    main.wire("AdsUpdate", [ticker] { ticker->AdsUpdate(); });
}

}  // namespace dorvik::desktop
