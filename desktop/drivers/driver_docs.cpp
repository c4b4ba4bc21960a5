/*
 * Lists waybills in a grid, prints the selected ones and holds the card that creates or edits one
 * waybill. The list asks ShowDriverDoc for the card and reloads when the result is not zero.
 * LoadDriverDoc fills the card either as a blank document or from an existing row, and from then
 * on DriverKey and CarKey, not the visible labels, carry the chosen driver and car into Save. OK
 * goes through canAccept, which checks those two keys and then saves, so a refused save also
 * refuses the closing. The stored procedures are told which operation to run by their @R
 * parameter.
 */
#include "desktop/drivers/driver_docs.h"
#include "database/procedures/codes/P_Cars.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolBar>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DriverDocs.h"
#include "database/procedures/codes/P_TAXI_DR.h"
#include "desktop/cars/offers.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/offers.h"
#include "desktop/reports/offers.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
// The order matches TripDate and TripTime: 0 is the planned start, 1 the actual start, 2 the
// planned end, 3 the actual end. LoadDriverDoc reads these columns and Save puts "@" before the
// same names to form its parameters, so a change of order here must also be made in tripTitles in
// the card's constructor.
const char* const kTripColumns[4] = {"DateTaxiPlanStart", "DateTaxiFactStart", "DateTaxiPlanEnd",
                                     "DateTaxiFactEnd"};
}  // namespace

TFrameDriveDoc::TFrameDriveDoc(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDriveDoc"));
    logName = QStringLiteral("TFrameDriveDoc");
    procedure = "P_DriverDocs";
    listCode = proc::P_DriverDocs::List;
    // The DD alias has to exist in the server's list query, because the period, driver and print
    // conditions below are SQL fragments that use it too.
    defaultOrder = QStringLiteral(" ORDER BY DD.DocDate");
    model->setColumns(
        {GridColumn("DocDate", QStringLiteral("Дата"), 90),
         GridColumn("DocSerial", QStringLiteral("Серия"), 50),
         GridColumn("DocNumber", QStringLiteral("Номер"), 60),
         GridColumn("TaxiNum", QStringLiteral("Позывной"), 60),
         GridColumn("DriverFIO", QStringLiteral("Водитель"), 200),
         GridColumn("GOV_NUMBER", QStringLiteral("Транспортное средство"), 180),
         GridColumn("DateTaxiFactStart", QStringLiteral("Выезд"), 120),
         GridColumn("DateTaxiFactEnd", QStringLiteral("Возвращение"), 120),
         GridColumn("SummaCash", QStringLiteral("Сумма в кассу"), 90, Qt::AlignRight | Qt::AlignVCenter)});
    model->applyWidths(MainGrid);
    allowRangeSelection();
    filterColumns = {{QStringLiteral("Позывной ТС по умолчанию"), QStringLiteral("TaxiNum"), 3},
                     {QStringLiteral("Полное описание ТС"), QStringLiteral("GOV_NUMBER"), 1},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 9},
                     {QStringLiteral("Дата документа"), QStringLiteral("DocDate"), 9},
                     {QStringLiteral("Сумма в кассу"), QStringLiteral("SummaCash"), 3}};
    // Refresh already exists at this point. It is taken off the toolbar and added back after New,
    // Up and Del, so that it stands behind them; the order of these calls is the order of the
    // buttons.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("DriverDocsNew"), true, [this] {
        New();
    })->setToolTip(QStringLiteral("Новый документ."));
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("DriverDocsUpdate"), true,
              [this] { Up(); })
        ->setToolTip(QStringLiteral("Изменить документ."));
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("DriverDocsDel"), true,
              [this] { deleteCurrent(); })
        ->setToolTip(QStringLiteral("Удалить документ."));
    toolBar->addAction(refresh);
    refresh->setToolTip(QStringLiteral("Обновить список с сервера."));
    refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // The condition has a lower bound only, so a waybill dated later than today is listed as well.
    // The month period below works in the same way from the month's first day.
    addPeriodAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"), [] {
        return QStringLiteral(" AND DD.DocDate>=") + Today();
    })->setToolTip(QStringLiteral("Все за сегодня"));
    addPeriodAction(QStringLiteral("AllMonth"), QStringLiteral("Все за месяц"), [] {
        return QStringLiteral(" AND DD.DocDate>=") + MonthStart();
    })->setToolTip(QStringLiteral("Все за текущий месяц"));
    QAction* filter = addPeriodFilterAction();
    filter->setToolTip(QStringLiteral("Параметры фильтра."));
    filter->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    // An empty filter brings the list back to the current day.
    connect(filter, &QAction::triggered, this, [this, filter] {
        // Qt runs slots in the order they were connected, so anything addPeriodFilterAction
        // attached to this action has already run. The test needs all three signs of an empty
        // filter; a period that is still set is left in force.
        if (filterCondition.isEmpty() && !filter->isChecked() && periodCondition.isEmpty())
            runPeriod(QStringLiteral("AllToday"));
    });
    addAction(QStringLiteral("PrintList"), QStringLiteral("Печать"), QString(), false, [this] {
        PrintList();
    })->setToolTip(QStringLiteral("Печать различных отчетов по документам."));
    deleteCode = proc::P_DriverDocs::Delete;
    deleteCaption = QStringLiteral("ДОРВИК");
    useGridLayout(QStringLiteral("FrameDriverDocs"), QStringLiteral("Путевые листы"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Up(); });
}

// Reads the selected waybills again from the server, so the report gets a recordset holding just
// those rows, next to the full list already in the model.
void TFrameDriveDoc::PrintList() {
    if (model->recordset().empty())
        return;
    QStringList keys;
    for (int r : selectedRows()) keys << QString::number(valueAt(r, "UniKey").asInt());
    // Without this return the condition would become "IN()", which is not valid SQL.
    if (keys.isEmpty())
        return;
    db::Recordset chosen;
    // Uses the same list operation as the grid, narrowed by key. With rows 5 and 8 selected the
    // fragment is " AND DD.UniKey IN(5,8) ORDER BY DD.DocDate".
    db::Call c(procedure);
    // Keys are the list's own integers, never typed text.
    c.set("@R", proc::P_DriverDocs::List)
        .set("@SelectOrder", (QStringLiteral(" AND DD.UniKey IN(") + keys.join(QLatin1Char(',')) +
                              QStringLiteral(") ORDER BY DD.DocDate"))
                                 .toStdString());
    // The recordset is declared outside the lambda so that it outlives the guarded call. When
    // Guard reports failure the method ends, and no report is started with an empty selection.
    const bool ok = DbLink().Guard(logName + QStringLiteral(".PrintList"), [&] {
        DbLink().conn().setCommandTimeout(Server().CurrentCommandTimeOut);
        chosen = DbLink().conn().open(c);
    });
    if (!ok)
        return;
    // The recordset of chosen rows is moved into the dataset list and must not be read after this
    // call. The grid's own recordset is passed twice, as the main data and under the name
    // CashIn_Dataset.
    reports::PrintList(
        this, QStringLiteral("DriverDocs"), model->recordset(), {},
        {{QStringLiteral("Q"), std::move(chosen)}, {QStringLiteral("CashIn_Dataset"), model->recordset()}});
}

// Prepares the list for one driver, or for all drivers when driver is 0. The read-only flag is set
// before the rights are applied, and the driver condition before the period is run, so that the
// first load is already limited: driver 7 gives " AND DD.Driver=7".
void TFrameDriveDoc::InitFrame(long long key, long long driver, bool ro) {
    DriverKey = driver;
    readOnly = ro;
    applyRights();
    fixedConditions = driver ? QStringLiteral(" AND DD.Driver=") + QString::number(driver) : QString();
    runPeriod(QStringLiteral("AllToday"));
    // Looks for the key among the rows just loaded, so it has to follow runPeriod.
    locate(key);
    loadGridLayout();
}

// A document key of 0 stands for a new waybill, here with no driver or car chosen beforehand.
void TFrameDriveDoc::New() {
    if (ShowDriverDoc(0, 0, 0) != 0)
        Refresh();
}

void TFrameDriveDoc::Up() {
    if (model->recordset().empty())
        return;
    if (ShowDriverDoc(currentKey(), 0, 0) != 0)
        Refresh();
}

// ---- the card ----

TFormAddDriverDoc::TFormAddDriverDoc(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Путевой лист"));
    auto* form = new QFormLayout(this);
    Created = new QLabel(this);
    Changed = new QLabel(this);
    form->addRow(QStringLiteral("Создан:"), Created);
    form->addRow(QStringLiteral("Изменен:"), Changed);
    DocDate = BlankableDateEdit(this);
    // This default series matters for a new waybill, where GenNumber sends it to the server as
    // soon as the card is filled. An existing waybill replaces it with its own series.
    DocSerial = new QLineEdit(QStringLiteral("ПТ"), this);
    DocSerial->setMaxLength(32);
    DocNumber = new QLineEdit(this);
    DocNumber->setMaxLength(32);
    auto* gen = new QPushButton(QStringLiteral("получить"), this);
    connect(gen, &QPushButton::clicked, this, [this] { GenNumber(); });
    auto* number = new QWidget(this);
    auto* h = new QHBoxLayout(number);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(DocSerial);
    h->addWidget(DocNumber);
    h->addWidget(gen);
    form->addRow(QStringLiteral("Серия и номер"), number);
    form->addRow(QStringLiteral("Дата документа"), DocDate);
    DateDocBegin = BlankableDateEdit(this);
    DateDocEnd = BlankableDateEdit(this);
    auto* plus1 = new QPushButton(QStringLiteral("+1"), this);
    auto* plus2 = new QPushButton(QStringLiteral("+2"), this);
    // Both buttons count from the current end date, not from the start, so presses add up: from 10
    // May, "+1" and then "+2" give 13 May.
    connect(plus1, &QPushButton::clicked, this,
            [this] { DateDocEnd->setDate(DateDocEnd->date().addDays(1)); });
    connect(plus2, &QPushButton::clicked, this,
            [this] { DateDocEnd->setDate(DateDocEnd->date().addDays(2)); });
    auto* period = new QWidget(this);
    auto* p = new QHBoxLayout(period);
    p->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w :
         {static_cast<QWidget*>(DateDocBegin),
          static_cast<QWidget*>(new QLabel(QStringLiteral("по"), period)), static_cast<QWidget*>(DateDocEnd),
          static_cast<QWidget*>(plus1), static_cast<QWidget*>(plus2)})
        p->addWidget(w);
    form->addRow(QStringLiteral("Период действия с"), period);
    TaxiNum = new QLineEdit(QStringLiteral("0"), this);
    // The pattern also accepts an empty field, which toLongLong in TaxiNumExit turns into 0.
    TaxiNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), TaxiNum));
    // editingFinished comes from the user leaving the field or pressing Enter, not from setText.
    // LoadDriver and TaxiNumExit can therefore write to the field without starting another lookup.
    connect(TaxiNum, &QLineEdit::editingFinished, this, [this] { TaxiNumExit(); });
    DriverFIO = new QLabel(QStringLiteral("---"), this);
    auto* pickDriver = new QPushButton(QStringLiteral("..."), this);
    // A result of 0 means no driver was picked, and the present one stays.
    connect(pickDriver, &QPushButton::clicked, this, [this] {
        if (const std::int32_t d = PickDriver(QString()))
            LoadDriver(d);
    });
    auto* driver = new QWidget(this);
    auto* dl = new QHBoxLayout(driver);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(TaxiNum);
    dl->addWidget(pickDriver);
    dl->addWidget(DriverFIO, 1);
    form->addRow(QStringLiteral("Позывной"), driver);
    auto* car = new QGroupBox(QStringLiteral("Транспортное средство"), this);
    auto* cl = new QFormLayout(car);
    CarGovNumber = new QLabel(car);
    CarType = new QLabel(car);
    CarTaxiNum = new QLabel(car);
    CarState = new QLabel(car);
    cl->addRow(QStringLiteral("Описание"), CarGovNumber);
    cl->addRow(QStringLiteral("Тип"), CarType);
    cl->addRow(QStringLiteral("Позывной (по умолчанию):"), CarTaxiNum);
    cl->addRow(QStringLiteral("Состояние"), CarState);
    auto* pickCar = new QPushButton(QStringLiteral("Выбрать"), car);
    // The present car is offered to the picker, with null instead of 0 when there is none. A null
    // result keeps the car as it is.
    connect(pickCar, &QPushButton::clicked, this, [this] {
        const db::Value c = PickCar(CarKey ? db::Value(CarKey) : db::Value(), 0);
        if (!c.isNull())
            LoadCar(c.asInt());
    });
    cl->addRow(pickCar);
    form->addRow(car);
    // These titles follow the order of kTripColumns; the loop index ties title, date, time and
    // column together.
    const char* tripTitles[4] = {"Выезд на линию по плану:", "Выезд на линию по факту:",
                                 "Возвращение в парк по плану:", "Возвращение в парк по факту:"};
    for (int i = 0; i < 4; ++i) {
        TripDate[i] = BlankableDateEdit(this);
        TripTime[i] = new QLineEdit(QStringLiteral("00:00"), this);
        // The mask admits digits only but does not check that they form a time: 25:70 fits it.
        // Save makes that check.
        TripTime[i]->setInputMask(QStringLiteral("00:00"));
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(TripDate[i]);
        l->addWidget(TripTime[i]);
        form->addRow(QString::fromUtf8(tripTitles[i]), w);
    }
    // The range also binds values set from code: QDoubleSpinBox clamps what setValue gives it to 0
    // and above and rounds it to two decimals.
    auto spin = [this] {
        auto* s = new QDoubleSpinBox(this);
        s->setRange(0, 1e10);
        s->setDecimals(2);
        s->setGroupSeparatorShown(true);
        return s;
    };
    OdometerStart = spin();
    OdometerEnd = spin();
    SummaCash = spin();
    form->addRow(QStringLiteral("Показания одометра при выезде"), OdometerStart);
    form->addRow(QStringLiteral("Показания одометра при возвращении"), OdometerEnd);
    // Item 0 is blank and carries an invalid QVariant, which Save turns into null. Keys are stored
    // as qlonglong, the type LoadDriverDoc uses in findData, so both places must change together.
    // The loop moves the cursor of the shared Users recordset and leaves it at the end.
    auto users = [this] {
        auto* c = new QComboBox(this);
        c->addItem(QString(), QVariant());
        db::Recordset& u = Refs().ref("Users");
        for (u.first(); !u.eof(); u.next())
            c->addItem(Q(u["FIO"].asText()), QVariant::fromValue<qlonglong>(u["UniKey"].asInt()));
        return c;
    };
    Operator = users();
    Mehanic = users();
    form->addRow(QStringLiteral("Диспетчер"), Operator);
    form->addRow(QStringLiteral("Механик"), Mehanic);
    form->addRow(QStringLiteral("Принято в кассу наличными:"), SummaCash);
    form->addRow(OkCancelButtons(this));
    // Cancelling clears the key even when an existing waybill was open, so the code that showed
    // the card can tell a cancel from a save by DocKey alone.
    connect(this, &QDialog::rejected, this, [this] { DocKey = 0; });
}

// Takes over the driver's key and shows his call sign and name. It does not touch the car, unlike
// TaxiNumExit, which also loads the car that comes with the number.
void TFormAddDriverDoc::LoadDriver(long long driver) {
    DriverKey = driver;
    db::Recordset d;
    DbLink().Guard(QStringLiteral("TFormAddDriverDoc.LoadDriver"), [&] {
        d = DbLink().conn().open(
            db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::One).set("@Unikey", driver));
    });
    if (d.empty())
        return;
    TaxiNum->setText(Q(d["TaxiNum"].asText()));
    DriverFIO->setText(Q(d["FA"].asText() + " " + d["IM"].asText() + " " + d["OT"].asText()));
}

// The labels are cleared before anything else, so a key of 0 or a car without a row shows blanks
// and not the previous car's data. Calling it with 0 is the way to empty the car box.
void TFormAddDriverDoc::LoadCar(long long car) {
    CarKey = car;
    for (QLabel* l : {CarGovNumber, CarType, CarTaxiNum, CarState}) l->clear();
    if (!car)
        return;
    db::Recordset c;
    // The list operation is narrowed to one row by key: car 12 gives " AND CC.UniKey=12". The key
    // is an integer, so no typed text gets into the SQL.
    DbLink().Guard(QStringLiteral("TFormAddDriverDoc.LoadCar"), [&] {
        c = DbLink().conn().open(db::Call("P_Cars")
                                     .set("@R", proc::P_Cars::List)
                                     .set("@SelectOrder", " AND CC.UniKey=" + std::to_string(car)));
    });
    if (c.empty())
        return;
    CarGovNumber->setText(Q(c["GOV_NUMBER"].asText()));
    CarType->setText(Q(c["ZAKAZ_TYPE"].asText()));
    CarTaxiNum->setText(Q(c["TaxiNum"].asText()));
    CarState->setText(c["isJunk"].asBool() ? QStringLiteral("Списана или не работает")
                                           : QStringLiteral("Работает"));
}

// A doc of 0 starts a new waybill, and only then do the driver and car arguments count. For an
// existing waybill both are taken from its row. isNew is kept for Save, which uses it to choose
// between adding and updating.
void TFormAddDriverDoc::LoadDriverDoc(long long doc, long long driver, long long car) {
    DocKey = doc;
    isNew = doc == 0;
    if (isNew) {
        const QString today = TodayDate().toString(QStringLiteral("dd.MM.yyyy"));
        Created->setText(today + QLatin1Char(' ') + Session().user.FIO);
        Changed->setText(today + QLatin1Char(' ') + Session().user.FIO);
        for (QDateEdit* d : {DocDate, DateDocBegin, DateDocEnd}) d->setDate(TodayDate());
        // Key 0 is skipped so that the call sign keeps its "0" and the name its "---". LoadCar
        // needs no such test because it handles 0 itself.
        if (driver)
            LoadDriver(driver);
        LoadCar(car);
        // Has to run after the series field is filled, since the number is asked for that series.
        GenNumber();
        return;
    }
    db::Recordset r =
        DbLink().conn().open(db::Call("P_DriverDocs").set("@R", proc::P_DriverDocs::One).set("@UniKey", doc));
    if (r.empty())
        return;
    Created->setText(OfficeDate(r["DateCreate"]) + QLatin1Char(' ') + Q(r["UserCreateFIO"].asText()));
    Changed->setText(OfficeDate(r["DateUpdate"]) + QLatin1Char(' ') + Q(r["UserUpdateFIO"].asText()));
    SetDate(DocDate, r["DocDate"]);
    DocSerial->setText(Q(r["DocSerial"].asText()));
    DocNumber->setText(Q(r["DocNumber"].asText()));
    SetDate(DateDocBegin, r["DateDocBegin"]);
    SetDate(DateDocEnd, r["DateDocEnd"]);
    // A trip date that is null in the row skips the time field, which keeps the text it had,
    // "00:00" from the constructor on a fresh card.
    for (int i = 0; i < 4; ++i) {
        const db::Value v = r[kTripColumns[i]];
        SetDate(TripDate[i], v);
        if (v.isNull())
            continue;
        int y, mo, d, h, mi, s;
        v.asDateTime().ToCivil(y, mo, d, h, mi, s);
        // Both parts are padded to two digits, so 7 hours 5 minutes becomes "07:05". Save parses
        // with "hh:mm", which expects that form.
        TripTime[i]->setText(
            QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')));
    }
    OdometerStart->setValue(r["OdometerStart"].asDouble());
    OdometerEnd->setValue(r["OdometerEnd"].asDouble());
    SummaCash->setValue(r["SummaCash"].asCurrency().ToDouble());
    // findData returns -1 for a user who is not in the list. The max turns that into 0, the blank
    // item, so the box does not end up with no current item.
    for (auto [box, col] : {std::pair{Operator, "Operator"}, std::pair{Mehanic, "Mehanic"}}) {
        const int i = r[col].isNull() ? 0 : box->findData(QVariant::fromValue<qlonglong>(r[col].asInt()));
        box->setCurrentIndex(std::max(0, i));
    }
    LoadDriver(r["Driver"].asInt());
    LoadCar(r["Car"].asInt());
}

// Finds the driver who holds the typed call sign on the document date, since call signs are given
// for periods. When the server returns no row, the card stays unchanged.
void TFormAddDriverDoc::TaxiNumExit() {
    db::Call c("P_TAXI_DR");
    c.set("@R", proc::P_TAXI_DR::DriverOfNumber)
        .set("@TAXI", TaxiNum->text().toLongLong())
        .set("@DATEIN", DateOf(DocDate));
    db::Recordset r = DbLink().conn().open(c);
    if (r.empty())
        return;
    DriverFIO->setText(Q(r["DriverFIO"].asText()));
    const QString error = Q(r["Error"].asText());
    // An error text from the server counts only while isControlTaxiNum is on. With the setting
    // off, the driver and car found are accepted in spite of it.
    if (error.isEmpty() || !Server().isControlTaxiNum) {
        if (r["UniKey"].asInt() != 0) {
            DriverKey = r["UniKey"].asInt();
            LoadCar(r["Car"].asInt());
        }
        return;
    }
    // The refused number is wiped together with DriverKey, so canAccept will not let the card
    // close with OK until a driver is chosen again.
    UiService().message(this, QStringLiteral("Ошибка"), error, Ui::Error, Ui::Ok);
    DriverFIO->setText(QStringLiteral("---"));
    TaxiNum->setText(QStringLiteral("0"));
    DriverKey = 0;
}

// The procedure hands the next number back in @UniKey, which here is not a document key, so DocKey
// stays as it is. A null answer leaves the number field alone.
void TFormAddDriverDoc::GenNumber() {
    db::Call c("P_DriverDocs");
    c.set("@R", proc::P_DriverDocs::NextNumber).set("@DocSerial", DocSerial->text().toStdString());
    DbLink().conn().execute(c);
    if (!c.get("@UniKey").isNull())
        DocNumber->setText(Q(c.get("@UniKey").asText()));
}

// Both messages are collected first, so a card lacking driver and car reports them in one box.
// Saving is part of the check: when Save returns false, for example over a bad time, the card
// stays open with its input.
bool TFormAddDriverDoc::canAccept() {
    QString msg;
    if (DriverKey == 0)
        msg += QStringLiteral("Не введен водитель !\r\n");
    if (CarKey == 0)
        msg += QStringLiteral("Не введено транспортное средство!");
    if (!msg.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
        return false;
    }
    return Save();
}

// Puts the whole card into a single procedure call. The four times are checked while the
// parameters are being set, before execute, so an invalid time means nothing has been written.
bool TFormAddDriverDoc::Save() {
    db::Call c("P_DriverDocs");
    for (int i = 0; i < 4; ++i) {
        db::Value v = DateOf(TripDate[i]);
        // A blank date is sent as null, and the time typed next to it is ignored and not checked.
        if (!v.isNull()) {
            const QTime t = QTime::fromString(TripTime[i]->text(), QStringLiteral("hh:mm"));
            if (!t.isValid()) {
                UiService().message(
                    this, QStringLiteral("Ошибка"),
                    QStringLiteral("'") + TripTime[i]->text() + QStringLiteral("' is not a valid time"),
                    Ui::Error, Ui::Ok);
                return false;
            }
            // The time is added to the day in seconds: 08:30 adds 8 * 3600 + 30 * 60 = 30600.
            v = db::Value(db::DateTime{v.asDateTime().secs + t.hour() * 3600 + t.minute() * 60});
        }
        c.set(std::string("@") + kTripColumns[i], v);
    }
    // The blank item must reach the server as null; currentData().toLongLong() on it would give 0,
    // which would look like a user's key.
    auto user = [](const QComboBox* b) {
        return b->currentData().isValid() ? db::Value(b->currentData().toLongLong()) : db::Value();
    };
    c.set("@R", isNew ? proc::P_DriverDocs::Add : proc::P_DriverDocs::Save)
        .set("@SummaCash", db::Currency::FromDouble(SummaCash->value()))
        .set("@Car", CarKey)
        .set("@Driver", DriverKey)
        .set("@Mehanic", user(Mehanic))
        .set("@Operator", user(Operator))
        .set("@OdometerStart", OdometerStart->value())
        .set("@OdometerEnd", OdometerEnd->value())
        .set("@DocDate", DateOf(DocDate))
        .set("@DocSerial", DocSerial->text().toStdString())
        .set("@DocNumber", DocNumber->text().toStdString())
        .set("@UserUpdate", Session().user.CurrentUserUniKey)
        .set("@DateDocBegin", DateOf(DateDocBegin))
        .set("@DateDocEnd", DateOf(DateDocEnd));
    // A new waybill has no key to send. The server returns one in the same parameter, and it is
    // read back after execute, which makes DocKey nonzero for whoever opened the card.
    if (!isNew)
        c.set("@UniKey", DocKey);
    DbLink().conn().execute(c);
    if (isNew)
        DocKey = c.get("@UniKey").asInt();
    return true;
}

}  // namespace dorvik::desktop
