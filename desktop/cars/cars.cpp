/*
 * Shows the list of cars and the tabbed card that edits one. The list builds its SQL conditions
 * from the Working switch, the quick search and an optional driver, and these must be rebuilt with
 * updateConditions before a reload. Its New and Update open TFormAddCar, where LoadCar must run
 * before the card is shown. Fields, photos and requirement ticks stay in memory until done calls
 * Save, while driver links are written at once. A new car exists in the database before its card
 * opens, so that the tabs have a key to write to.
 */
#include "desktop/cars/cars.h"
#include "database/procedures/codes/P_Cars.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "database/procedures/codes/P_CAR_MODELS.h"
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_Colors.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/codes/car_dictionary.h"
#include "desktop/cars/offers.h"
#include "desktop/cars/photos.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/finance/offers.h"
#include "desktop/telephony/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// The recordset is declared outside the guarded lambda, so when Guard returns after a failed open
// the caller gets an empty one and its list simply has no rows.
db::Recordset OpenList(const char* procedure, int code, const QString& where) {
    db::Recordset rs;
    DbLink().Guard(where, [&] {
        db::Call c(procedure);
        c.set("@R", code);
        rs = DbLink().conn().open(c);
    });
    return rs;
}

void Warn(QWidget* parent, const QString& text) {
    UiService().message(parent, QStringLiteral("Предупреждение"), text, Ui::Warning, Ui::Ok);
}

// Range values as the card shows them: "0.##".
QString RangeText(double v) {
    // Formats with two decimals, then cuts trailing zeros and a bare point: 2.50 gives 2.5 and
    // 5.00 gives 5. The zeros of 100.00 before the point stay, because the match has to reach the
    // end of the text.
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

}  // namespace

// Turns the search text into a condition that starts with AND, ready to be appended to others. A
// positive number is matched exactly against the call number: " 12 " gives CC.TaxiNum=12. Other
// text, and 0 as well, is looked for anywhere in the description or the type name, so "0" gives
// LIKE '%0%'. Blank text gives no condition.
QString CarQuickSearchCondition(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const long long n = t.toLongLong(&ok);
    // Text that is not a number, or a number too long for a long long, becomes 0 and so goes on to
    // the text search.
    const long long number = ok ? n : 0;
    if (number > 0)
        return QStringLiteral(" AND CC.TaxiNum=") + QString::number(number);
    // A negative number adds no condition, so the list is not narrowed by it.
    if (number < 0)
        return {};
    const QString like = SqlQuote(QLatin1Char('%') + t + QLatin1Char('%'));
    return QStringLiteral(" AND (CC.GOV_NUMBER LIKE ") + like + QStringLiteral(" OR ZT.ZAKAZ_TYPE LIKE ") +
           like + QLatin1Char(')');
}

// ---- list ----

TFrameCars::TFrameCars(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameCars"));
    logName = QStringLiteral("TFrameCars");
    procedure = "P_Cars";
    listCode = proc::P_Cars::List;
    deleteCode = proc::P_Cars::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    // CC is the same table alias that updateConditions and the quick search use; the list query of
    // P_Cars has to keep it, along with ZT for the type.
    defaultOrder = QStringLiteral(" ORDER BY CC.TaxiNum");
    GridColumn junk("IsJunk", QStringLiteral("У"), 16);
    junk.picture = FlagPicture(13);
    model->setColumns({junk,
                       {"TaxiNum", QStringLiteral("Позывной"), 70},
                       {"GOV_NUMBER", QStringLiteral("Описание ТС"), 240},
                       {"ZAKAZ_TYPE", QStringLiteral("Тип ТС"), 140},
                       {"FIO", QStringLiteral("Текущий водитель"), 220},
                       {"DatePurchase", QStringLiteral("Дата покупки"), 110}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить информацию с сервера."));

    auto* row1 = new QToolBar(this);
    KeepToolBarWhole(row1);
    Working = addAction(QStringLiteral("Working"), QStringLiteral("Работающие"), QString(), false,
                        [this] { ToggleWorking(); });
    Working->setCheckable(true);
    addAction(QStringLiteral("Set"), QStringLiteral("Назначить"), QString(), false, [this] {
        Assign();
    })->setToolTip(QStringLiteral("Назначить транспортное средство водителю"));
    addAction(QStringLiteral("Link"), QStringLiteral("Привязать"), QString(), false, [this] {
        Link();
    })->setToolTip(QStringLiteral("Выбрать и привязать ТС к водителю."));
    addAction(QStringLiteral("Unlink"), QStringLiteral("Отвязать"), QString(), false, [this] {
        Unlink();
    })->setToolTip(QStringLiteral("Отвязать ТС от водителя, \r\nпри этом ТС не удалять из базы данных."));
    // addAction has put these on the standard tool bar; they move to a row of their own. The
    // QAction objects stay the same, so hiding one in InitFrame also hides it in the grid's menu.
    for (const char* n : {"Working", "Set", "Link", "Unlink"}) {
        QAction* a = action(QString::fromLatin1(n));
        toolBar->removeAction(a);
        row1->addAction(a);
    }
    addAction(QStringLiteral("CarNew"), QStringLiteral("Новый"), QStringLiteral("CarsNew"), true, [this] {
        New();
    })->setToolTip(QStringLiteral("Добавить новый автотранспорт."));
    addAction(QStringLiteral("CarUpdate"), QStringLiteral("Изменить"), QStringLiteral("CarsUpdate"), true,
              [this] { Update(); })
        ->setToolTip(QStringLiteral("Редактировать"));
    addAction(QStringLiteral("CarDel"), QStringLiteral("Удалить"), QStringLiteral("CarsDel"), true, [this] {
        Delete();
    })->setToolTip(QStringLiteral("Удалить"));
    QAction* filter =
        addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false, [this] { Filter(); });
    // A click toggles a checkable action by itself, whatever the user then does in the dialog, so
    // Filter sets the mark again at its end.
    filter->setCheckable(true);
    // Only in the grid's pop-up menu.
    toolBar->removeAction(addAction(QStringLiteral("NewDriverDoc"), QStringLiteral("Создать путевой лист"),
                                    QString(), false, [this] {
                                        // The document is started for the current car, so an empty
                                        // list does nothing.
                                        if (!model->recordset().empty())
                                            DriversHook().ShowDriverDoc(0, 0, currentKey());
                                    }));
    useGridLayout(QStringLiteral("FrameCars"), QStringLiteral("Cars type"));
    action(QStringLiteral("GridSetup"))->setToolTip(QStringLiteral("Настройка столбцов текущего вида"));
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu the grid's pop-up menu is made of the actions added to it, in this
    // order.
    for (const char* n : {"CarNew", "CarUpdate", "CarDel", "NewDriverDoc", "Refresh", "Filter", "GridSetup",
                          "Link", "Unlink"})
        MainGrid->addAction(action(QString::fromLatin1(n)));

    auto* search = new QWidget(this);
    auto* sl = new QHBoxLayout(search);
    sl->setContentsMargins(4, 0, 4, 0);
    FindEdit = new QLineEdit(search);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    sl->addWidget(new QLabel(QStringLiteral("Быстрый поиск:"), search));
    sl->addWidget(FindEdit, 1);
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->insertWidget(0, row1);
    // Index 2 counts row1, which has just gone in at 0, so the search box lands below the first
    // item of the base layout.
    v->insertWidget(2, search);
    // Reloads the list on each change of the text, also when code changes it; Filter therefore
    // blocks the signal while it clears or restores the edit.
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { RefreshCars(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click bypasses the button, so it has to check by itself that editing is
        // enabled.
        if (action(QStringLiteral("CarUpdate"))->isEnabled())
            Update();
    });

    // The columns whose last value is true (type, working state, colour, model) are chosen from a
    // list; Filter supplies those entries under the same column name. Another such column needs
    // its entries there too.
    filterColumns = {{QStringLiteral("Позывной по умолчанию"), QStringLiteral("TaxiNum"), 3, false},
                     {QStringLiteral("Полное описание ТС"), QStringLiteral("GOV_NUMBER"), 1, false},
                     {QStringLiteral("Дата приобретения"), QStringLiteral("DatePurchase"), 9, false},
                     {QStringLiteral("Тип ТС"), QStringLiteral("CarType"), 3, true},
                     {QStringLiteral("В рабочем состоянии"), QStringLiteral("isJunk"), 3, true},
                     {QStringLiteral("Дата выдачи лицензии"), QStringLiteral("LicDateBegin"), 9, false},
                     {QStringLiteral("Дата окончания лицензии"), QStringLiteral("LicDateEnd"), 9, false},
                     {QStringLiteral("Цвет"), QStringLiteral("AutoColor"), 3, true},
                     {QStringLiteral("Марка и модель"), QStringLiteral("AutoModel"), 3, true},
                     {QStringLiteral("Регистрационный номер"), QStringLiteral("AutoGovNumber"), 1, false}};
}

// Rebuilds the fixed conditions from scratch out of the present state, so calling it twice adds
// nothing twice. With Working on, "12" in the search and driver 7, the result is: AND CC.isJunk=0
// AND CC.TaxiNum=12 AND CC.UniKey IN (SELECT Car FROM DriverCarLink WHERE Driver=7).
void TFrameCars::updateConditions() {
    QString c;
    if (Working->isChecked())
        c += QStringLiteral(" AND CC.isJunk=0");
    c += CarQuickSearchCondition(FindEdit->text());
    if (DriverKey != 0)
        c += QStringLiteral(" AND CC.UniKey IN (SELECT Car FROM DriverCarLink WHERE Driver=") +
             QString::number(DriverKey) + QLatin1Char(')');
    fixedConditions = c;
}

// Use this instead of a bare Refresh whenever the switch, the search text or the driver may have
// changed; Refresh alone would load with the previous conditions.
bool TFrameCars::RefreshCars() {
    updateConditions();
    return Refresh();
}

// Prepares the list for one use. A nonzero driver limits it to the cars linked to that driver and
// shows the actions that work on the link; a nonzero key is selected once the rows are there. The
// driver has to be stored before RefreshCars, because updateConditions reads it.
void TFrameCars::InitFrame(long long key, long long driver) {
    DriverKey = driver;
    Working->setChecked(true);
    Working->setText(QStringLiteral("Работающие"));
    applyRights();
    for (const char* n : {"Link", "Unlink", "Set"}) action(QString::fromLatin1(n))->setVisible(driver != 0);
    RefreshCars();
    if (key)
        locate(key);
    loadGridLayout();
}

// Tells the owner about the first change and stays quiet for repeats: while the flag is already
// true, another SetModified(true) returns at once. The flag is set before the callback, so a
// handler sees the new state. Clearing it, or a read-only list, notifies nobody.
void TFrameCars::SetModified(bool flag) {
    if (flag == isModified)
        return;
    isModified = flag;
    if (flag && !readOnly && OnChanged)
        OnChanged(true, false);
}

void TFrameCars::ToggleWorking() {
    // The caption names the cars shown.
    Working->setText(Working->isChecked() ? QStringLiteral("Работающие") : QStringLiteral("Все"));
    // The user's filter is dropped because it may hold its own isJunk value: isJunk=1 from the
    // filter together with the fixed isJunk=0 would match no car. The quick search text stays in
    // force.
    filterCondition.clear();
    action(QStringLiteral("Filter"))->setChecked(false);
    RefreshCars();
}

// Collects the values the filter dialog offers, then runs it with the quick search out of the way.
// The values are gathered anew on each call, so colours and models added in the meantime are
// offered too.
void TFrameCars::Filter() {
    filterValues.clear();
    for (const db::Recordset* rs : {&Refs().ref("ZAKAZ_TYPE")}) {
        const int k = rs->columnIndex("UniKey"), t = rs->columnIndex("ZAKAZ_TYPE");
        for (std::size_t r = 0; k >= 0 && t >= 0 && r < rs->recordCount(); ++r)
            filterValues.push_back(
                {QStringLiteral("CarType"), rs->row(r).at(static_cast<std::size_t>(k)).asInt32(),
                 QString::fromStdString(rs->row(r).at(static_cast<std::size_t>(t)).asText())});
    }
    // The filter asks whether the car is in working order while the column says the opposite, so
    // the answers are swapped: isJunk 1 is "no" and 0 is "yes".
    filterValues.push_back({QStringLiteral("isJunk"), 1, QStringLiteral("Нет")});
    filterValues.push_back({QStringLiteral("isJunk"), 0, QStringLiteral("Да")});
    const struct {
        const char* procedure;
        const char* key;
        const char* name;
        const char* column;
    } dictionaries[] = {{"P_Colors", "KeyColor", "NameColor", "AutoColor"},
                        {"P_CAR_MODELS", "KeyModel", "NameModel", "AutoModel"}};
    for (const auto& d : dictionaries) {
        const db::Recordset rs =
            OpenList(d.procedure, proc::car_dictionary::List, QStringLiteral("TFrameCars.Filter"));
        // Read by position, key first and name second, so the list procedures of both dictionaries
        // must keep that column order.
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            filterValues.push_back({QString::fromLatin1(d.column), rs.row(r).at(0).asInt32(),
                                    QString::fromStdString(rs.row(r).at(1).asText())});
    }
    // The search text gives way to a filter the user runs.
    const QString text = FindEdit->text();
    {
        // Without the blocker, clearing the edit would reload the list before the dialog opens.
        // The inner braces end the blocking right after the clear.
        QSignalBlocker quiet(FindEdit);
        FindEdit->clear();
    }
    // With the signal blocked nobody else rebuilds the conditions, so the search text would still
    // be part of the filtered query.
    updateConditions();
    // A filter that was not applied leaves things as they were: the search text returns, again
    // without a reload, and the conditions are rebuilt to match it.
    if (!runFilter()) {
        QSignalBlocker quiet(FindEdit);
        FindEdit->setText(text);
        updateConditions();
    }
    // The mark follows the condition really in force, not the click.
    action(QStringLiteral("Filter"))->setChecked(!filterCondition.isEmpty());
}

// Creates an empty car first and then opens its card on the real key, through the three steps
// given to createForCard: make the row, edit it, remove it. Returns the key of the car, or 0 if
// there is none, which PickCar relies on.
long long TFrameCars::New() {
    updateConditions();
    const long long car = createForCard(
        [] {
            db::Value key;
            DbLink().Guard(QStringLiteral("TFrameCars.New"), [&] {
                db::Call c("P_Cars");
                c.set("@R", proc::P_Cars::Create)
                    .set("@GOV_NUMBER", "")
                    .set("@GOV_NUMBER_Short", "")
                    .set("@TaxiNum", 0)
                    .set("@isJunk", false);
                c.out("@UniKey");
                DbLink().conn().execute(c);
                key = c.get("@UniKey");
            });
            // 0 stands for a car that was not created, for instance when the call failed before
            // the key was read.
            return key.isNull() ? 0LL : key.asInt();
        },
        [this](long long key) {
            TFormAddCar card(this);
            card.LoadCar(key, false);
            return UiService().exec(card) == QDialog::Accepted;
        },
        // The car was made for this card; cancelling it takes the car and what its tabs
        // wrote (driver links, requirements) away again.
        [](long long key) {
            DbLink().Guard(QStringLiteral("TFrameCars.New"), [&] {
                db::Call c("P_Cars");
                c.set("@R", proc::P_Cars::Delete).set("@UniKey", key);
                DbLink().conn().execute(c);
            });
        });
    // A car made from a driver's list is linked to that driver after the card is accepted. The
    // list shows linked cars only, so the new row can appear only after this write; hence the
    // second reload and the locate.
    if (car != 0 && DriverKey != 0) {
        DbLink().Guard(QStringLiteral("TFrameCars.New"), [&] {
            db::Call c("P_Cars");
            c.set("@R", proc::P_Cars::LinkDriver).set("@UniKey", car).set("@Driver", DriverKey);
            DbLink().conn().execute(c);
        });
        RefreshCars();
        locate(car);
    }
    return car;
}

void TFrameCars::Update() {
    if (model->recordset().empty())
        return;
    TFormAddCar card(this);
    card.LoadCar(currentKey(), false);
    // The card has saved itself in done before it reports Accepted, so just the list needs
    // reloading.
    if (UiService().exec(card) == QDialog::Accepted)
        RefreshCars();
}

void TFrameCars::Delete() {
    // Rebuilt first so that a reload after the deletion keeps the search and the driver limit.
    updateConditions();
    deleteCurrent();
}

// Lets the user pick any car and adds it to the cars of the driver. It needs a nonzero DriverKey,
// which is why InitFrame hides the action without one.
void TFrameCars::Link() {
    const db::Value car = PickCar(db::Value(), 0);
    // Both NULL and key 0 count as nothing picked.
    if (car.isNull() || car.asInt() == 0)
        return;
    db::Call c("P_Cars");
    c.set("@R", proc::P_Cars::LinkDriver).set("@UniKey", car.asInt()).set("@Driver", DriverKey);
    updateConditions();
    write(c, true, false);
}

// Removes the link between the current car and the driver; the car's own row is not deleted. After
// a reload it is gone from this list, since the driver condition no longer finds it.
void TFrameCars::Unlink() {
    if (model->recordset().empty())
        return;
    db::Call c("P_Cars");
    c.set("@R", proc::P_Cars::UnlinkDriver).set("@UniKey", currentKey()).set("@Driver", DriverKey);
    updateConditions();
    write(c, true, false);
}

// Makes the selected car the driver's own after a confirmation, because the change also affects
// the call numbers of other drivers who use the car.
void TFrameCars::Assign() {
    if (model->recordset().empty())
        return;
    if (UiService().message(
            this, QStringLiteral("ДОРВИК"),
            QStringLiteral(
                "Назначить транспортное средство данному водителю?\r\nУ других водителей позывные с "
                "данным ТС будут закрыты,\r\nа позывной будет назначен по умолчанию от ТС."),
            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_Cars");
    c.set("@R", proc::P_Cars::Assign).set("@UniKey", currentKey()).set("@Driver", DriverKey);
    // A failed write leaves both the modified flag and the rows as they were. After a successful
    // one the owner is told first, then the list reloads with fresh conditions.
    if (!write(c, false, false))
        return;
    SetModified(true);
    RefreshCars();
}

// ---- card ----

int RequirementSaveCode(const TCarRequirement& r) {
    // Compares the tick on the card (isSelected) with what was loaded (CarKey, 0 when the car
    // lacks the requirement) and gives the procedure code to call, or 0 for none. Ticked and
    // lacking gives GiveToCar, also for a range. Ticked, present and a range gives SaveCarValue,
    // even if the range was not touched. Unticked but present gives TakeFromCar. A plain
    // requirement that stays ticked, or one that stays unticked, needs no call.
    if (r.isSelected && r.CarKey == 0)
        return proc::P_CarRequirements::GiveToCar;
    if (r.isSelected && r.isRangeValue)
        return proc::P_CarRequirements::SaveCarValue;
    if (!r.isSelected && r.CarKey != 0)
        return proc::P_CarRequirements::TakeFromCar;
    return 0;
}

// Builds the tabs and their editors without any car data; LoadCar has to follow before the card is
// shown. The isJunk box sits below the tabs, so it is visible on all of them.
TFormAddCar::TFormAddCar(QWidget* parent) : QDialog(parent), files_(std::make_unique<PhotoFiles>()) {
    setObjectName(QStringLiteral("FormAddCar"));
    resize(725, 396);
    Tabs = new QTabWidget(this);

    // General.
    auto* general = new QWidget;
    auto* g = new QFormLayout(general);
    // Each editor made through fields is tied to a name. LoadCar fills them together with
    // fillFromCurrent and Save sends them with bind, so neither has to list them.
    GOV_NUMBER = fields.make<QLineEdit>({.name = "GOV_NUMBER", .kind = FieldKind::Text, .maxLength = 128});
    g->addRow(QStringLiteral("Описание авто транспортного средства - Марка, гос номер, цвет машины"),
              GOV_NUMBER);
    g->addRow(
        QStringLiteral("Сокращенное описание автотранспортного средства"),
        fields.make<QLineEdit>({.name = "GOV_NUMBER_Short", .kind = FieldKind::Text, .maxLength = 128}));
    // Has no clear button, unlike the owner, colour and model, because Save refuses a car without
    // a type.
    CarType = fields.make<QComboBox>({.name = "CarType", .kind = FieldKind::Lookup, .zeroIsNone = true});
    g->addRow(QStringLiteral("Тип транспортного средства"), CarType);
    g->addRow(QStringLiteral("Дата приобретения транспортного средства"),
              fields.make<QDateEdit>({.name = "DatePurchase", .kind = FieldKind::Day}));
    g->addRow(QStringLiteral("Позывной транспортного средства по умолчанию"),
              fields.make<QSpinBox>({.name = "TaxiNum", .kind = FieldKind::Spin, .max = 2000000000}));
    LegalPerson =
        fields.make<QComboBox>({.name = "LegalPerson", .kind = FieldKind::Lookup, .zeroIsNone = true});
    // Puts a choice in a row with a clear button and, on request, a "..." button that runs pick.
    // Without the picker pick is never connected, so colour and model pass an empty function.
    auto withButtons = [](QComboBox* box, bool picker, const std::function<void()>& pick) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box, 1);
        if (picker) {
            auto* b = new QToolButton(w);
            b->setText(QStringLiteral("..."));
            QObject::connect(b, &QToolButton::clicked, w, pick);
            h->addWidget(b);
        }
        auto* clear = new QToolButton(w);
        clear->setText(QStringLiteral("×"));
        clear->setToolTip(QStringLiteral("Очистить поле."));
        // Index -1 means no choice, so the field then has no key.
        QObject::connect(clear, &QToolButton::clicked, box, [box] { box->setCurrentIndex(-1); });
        h->addWidget(clear);
        return w;
    };
    g->addRow(QStringLiteral("Собственник транспортного средства (контрагент):"),
              withButtons(LegalPerson, true, [this] {
                  const std::int32_t k = PickLegalPerson(QString(), false, ChosenKey(LegalPerson).asInt32());
                  // 0 from the picker keeps the owner chosen before.
                  if (k)
                      SelectKey(LegalPerson, db::Value(k));
              }));
    auto* lic = new QGroupBox(QStringLiteral("Лицензия"));
    auto* l = new QFormLayout(lic);
    l->addRow(QStringLiteral("Номер:"),
              fields.make<QLineEdit>(
                  {.name = "LicNumber", .kind = FieldKind::Text, .maxLength = 32, .nullWhenEmpty = true}));
    l->addRow(QStringLiteral("Дата выдачи:"),
              fields.make<QDateEdit>({.name = "LicDateBegin", .kind = FieldKind::Day}));
    l->addRow(QStringLiteral("Дата окончания:"),
              fields.make<QDateEdit>({.name = "LicDateEnd", .kind = FieldKind::Day}));
    g->addRow(lic);
    g->addRow(
        QStringLiteral("Государственный номер и регион регистрациии:"),
        fields.make<QLineEdit>(
            {.name = "AutoGovNumber", .kind = FieldKind::Text, .maxLength = 32, .nullWhenEmpty = true}));
    AutoColor = fields.make<QComboBox>({.name = "AutoColor", .kind = FieldKind::Lookup, .zeroIsNone = true});
    g->addRow(QStringLiteral("Цвет:"), withButtons(AutoColor, false, {}));
    AutoModel = fields.make<QComboBox>({.name = "AutoModel", .kind = FieldKind::Lookup, .zeroIsNone = true});
    g->addRow(QStringLiteral("Марка и модель:"), withButtons(AutoModel, false, {}));
    Tabs->addTab(general, QStringLiteral("Общие"));

    // Makes a tool bar for one tab and remembers its actions in tabActions_, where tabAction finds
    // them by name. Names must differ across all tabs, as the first match wins.
    auto tabBar = [this](QWidget* tab, std::initializer_list<std::pair<const char*, const char*>> actions) {
        auto* bar = new QToolBar(tab);
        KeepToolBarWhole(bar);
        for (const auto& [name, caption] : actions) {
            auto* a = new QAction(QString::fromUtf8(caption), this);
            a->setObjectName(QString::fromLatin1(name));
            bar->addAction(a);
            tabActions_.push_back(a);
        }
        return bar;
    };

    // Audio description: the library's phrases that describe the car to a client.
    AudioTab = new TFrameAudioPhrases(nullptr, "@Car", TFrameAudioPhrases::kCarCodes);
    Tabs->addTab(AudioTab, QStringLiteral("Аудио описание"));

    // Drivers allowed to use the car.
    auto* drivers = new QWidget;
    auto* dv = new QVBoxLayout(drivers);
    dv->addWidget(new QLabel(
        QStringLiteral("Перечень водителей, которые могут использовать транспортное средство"), drivers));
    DriversTab = new ListFrame(drivers);
    DriversTab->setObjectName(QStringLiteral("FrameCarDrivers"));
    DriversTab->logName = QStringLiteral("TFormAddCar.Drivers");
    DriversTab->procedure = "P_DRIVERS";
    // The list itself names no car here; RefreshDrivers adds that condition once LoadCar has set
    // CarKey.
    DriversTab->listCode = proc::P_DRIVERS::WorkingByName;
    DriversTab->model->setColumns({{"TaxiNum", QStringLiteral("Позывной"), 70},
                                   {"FIO", QStringLiteral("ФИО"), 240},
                                   {"GOV_NUMBER", QStringLiteral("Текущее ТС"), 200}});
    DriversTab->model->applyWidths(DriversTab->MainGrid);
    DriversTab->addAction(QStringLiteral("DriverLink"), QStringLiteral("Привязать"), QString(), true,
                          [this] { LinkDriver(); });
    DriversTab->addAction(QStringLiteral("DriverUnlink"), QStringLiteral("Отвязать"), QString(), true,
                          [this] { UnlinkDriver(); });
    dv->addWidget(DriversTab, 1);
    Tabs->addTab(drivers, QStringLiteral("Водители"));

    // Stored photo.
    auto* stored = new QWidget;
    auto* sv = new QVBoxLayout(stored);
    sv->addWidget(tabBar(stored, {{"PhotoLoad", "Загрузить фото"}, {"PhotoDel", "Удалить фото"}}));
    StoredPhoto = new QLabel(stored);
    StoredPhoto->setObjectName(QStringLiteral("StoredPhoto"));
    StoredPhoto->setAlignment(Qt::AlignCenter);
    sv->addWidget(StoredPhoto, 1);
    Tabs->addTab(stored, QStringLiteral("Фото в БД"));
    // tabAction finds an action only after tabBar has made it, so the bar has to be built before
    // this connect.
    connect(tabAction(QStringLiteral("PhotoLoad")), &QAction::triggered, this, [this] {
        const QString f = ChooseOpenFile(this, QStringLiteral("Загрузка фотографии"), QString(),
                                         QStringLiteral("Все файлы (*.*)"));
        if (!f.isEmpty())
            LoadPhoto(f);
    });
    connect(tabAction(QStringLiteral("PhotoDel")), &QAction::triggered, this, [this] { ClearStoredPhoto(); });

    // Main photo.
    auto* main = new QWidget;
    auto* mv = new QVBoxLayout(main);
    mv->addWidget(tabBar(main, {{"MainPhotoChoose", "Выбрать и установить"}, {"MainPhotoClear", "Убрать"}}));
    MainPhotoView = new QLabel(main);
    MainPhotoView->setObjectName(QStringLiteral("MainPhoto"));
    MainPhotoView->setAlignment(Qt::AlignCenter);
    mv->addWidget(MainPhotoView, 1);
    Tabs->addTab(main, QStringLiteral("Основное фото"));
    connect(tabAction(QStringLiteral("MainPhotoChoose")), &QAction::triggered, this,
            [this] { ChooseMainPhoto(); });
    connect(tabAction(QStringLiteral("MainPhotoClear")), &QAction::triggered, this,
            [this] { ClearMainPhoto(); });

    // Requirements.
    auto* req = new QWidget;
    auto* rv = new QVBoxLayout(req);
    rv->addWidget(new QLabel(
        QStringLiteral("Перечень требований/возможностей, которыми обладает транспортное средство"), req));
    RequirementList = new QTreeWidget(req);
    RequirementList->setObjectName(QStringLiteral("RequirementList"));
    RequirementList->setRootIsDecorated(false);
    RequirementList->setHeaderLabels({QStringLiteral("Наименование возможности"),
                                      QStringLiteral("Диапазон С"), QStringLiteral("Диапазон ПО"),
                                      QStringLiteral("Дата"), QStringLiteral("Сотрудник")});
    RequirementList->setColumnWidth(0, 260);
    rv->addWidget(RequirementList, 1);
    Tabs->addTab(req, QStringLiteral("Возможности"));
    connect(RequirementList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        const int line = RequirementList->indexOfTopLevelItem(item);
        // itemChanged also fires when code changes an item. filling_ keeps the building of the
        // list out, and the column test ignores the range texts written by EditRange.
        if (filling_ || column != 0 || line < 0)
            return;
        // The row number is also the index in Requirements, so the tree must keep the order of
        // that vector and must not be sorted. The tick changes memory only; Save sends it.
        Requirements[static_cast<std::size_t>(line)].isSelected = item->checkState(0) == Qt::Checked;
    });
    connect(RequirementList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditRange(RequirementList->indexOfTopLevelItem(item)); });

    isJunk = fields.make<QCheckBox>(
        {.name = "isJunk",
         .kind = FieldKind::Check,
         .caption = QStringLiteral("автотранспортное средство списано или в данный момент не работает")});
    auto* buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Both buttons end in done, where an accepted card is saved before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Tabs, 1);
    v->addWidget(isJunk);
    v->addWidget(buttons);
}

// Defined here because the unique_ptr needs the complete PhotoFiles type to delete files_.
TFormAddCar::~TFormAddCar() = default;

// Gives nullptr for an unknown name. The callers use the result without a check, so they must pass
// a name that was given to tabBar.
QAction* TFormAddCar::tabAction(const QString& name) const {
    for (QAction* a : tabActions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Loads one car into the card and resets what a previous load left behind. CarKey has to be set
// first: the driver and requirement lists read it. If the car is not found, the driver and photo
// keys become 0 and the stored picture is empty.
void TFormAddCar::LoadCar(long long key, bool readOnly) {
    CarKey = key;
    isReadOnly = readOnly;
    OK->setEnabled(!readOnly);
    for (const char* n : {"PhotoLoad", "PhotoDel"}) tabAction(QString::fromLatin1(n))->setEnabled(!readOnly);
    AudioTab->InitFrame(key, readOnly);
    DriversTab->readOnly = readOnly;
    DriversTab->applyRights();

    // The choices are filled before the car's fields, because a choice is selected by finding its
    // key among the items; a key looked up in an empty box would select nothing.
    FillChoice(CarType, Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE", false);
    FillChoice(LegalPerson,
               OpenList("P_LegalPerson", proc::P_LegalPerson::List, QStringLiteral("TFormAddCar.LoadCar")),
               "UniKey", "OrgName", false);
    FillChoice(AutoColor, OpenList("P_Colors", proc::P_Colors::List, QStringLiteral("TFormAddCar.LoadCar")),
               "KeyColor", "NameColor", false);
    FillChoice(AutoModel,
               OpenList("P_CAR_MODELS", proc::P_CAR_MODELS::List, QStringLiteral("TFormAddCar.LoadCar")),
               "KeyModel", "NameModel", false);
    db::Recordset car;
    DbLink().Guard(QStringLiteral("TFormAddCar.LoadCar"), [&] {
        db::Call c("P_Cars");
        c.set("@R", proc::P_Cars::One).set("@UniKey", key);
        car = DbLink().conn().open(c);
    });
    fields.fillFromCurrent(car);
    CurrentDriver = car.empty() ? 0 : car["Driver"].asInt();
    MainPhotoKey = car.empty() ? 0 : car["DriverPhotoKey"].asInt();
    // An empty stored_ means there is no picture to send: Save then leaves @Photo out of the call.
    stored_ = QPixmap();
    StoredPhoto->clear();
    const db::Value photo = car.empty() ? db::Value() : car["Photo"];
    if (!photo.isNull() && !photo.asBlob().bytes.empty()) {
        const std::string& b = photo.asBlob().bytes;
        // Bytes that cannot be decoded leave stored_ empty, so after the message the card opens
        // without the picture and Save does not send one.
        if (stored_.loadFromData(reinterpret_cast<const uchar*>(b.data()), static_cast<uint>(b.size())))
            StoredPhoto->setPixmap(stored_);
        else
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"),
                                Ui::Error, Ui::Ok);
    }
    setWindowTitle(key != 0 ? QStringLiteral("Изменение транспортного средства")
                            : QStringLiteral("Новое транспортное средство"));
    RefreshDrivers();
    RefreshRequirements();
    MainPhotoView->clear();
    if (MainPhotoKey != 0) {
        QPixmap p;
        const QString file = files_->fetch(MainPhotoKey);
        // If the file cannot be fetched or read, the view stays blank, but MainPhotoKey is kept
        // and Save sends the same key back. Scaling keeps the proportions: 1600 by 900 becomes 320
        // by 180.
        if (!file.isEmpty() && p.load(file))
            MainPhotoView->setPixmap(p.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Limits the tab to drivers linked to this car. DDD is the alias the condition expects for the
// drivers in the list query of P_DRIVERS.
void TFormAddCar::RefreshDrivers() {
    DriversTab->fixedConditions =
        QStringLiteral(" AND DDD.UniKey IN (SELECT Driver FROM DriverCarLink DCL WHERE DCL.Car=") +
        QString::number(CarKey) + QLatin1Char(')');
    DriversTab->Refresh();
}

// Writes the link at once, not with the card's Save. Cancelling the card of an existing car
// therefore keeps it, while a cancelled new car is deleted by TFrameCars::New.
void TFormAddCar::LinkDriver() {
    if (CarKey == 0)
        return;
    const std::int32_t driver = DriversHook().PickDriver(QString());
    if (driver == 0)
        return;
    db::Call c("P_Cars");
    c.set("@R", proc::P_Cars::LinkDriver).set("@UniKey", CarKey).set("@Driver", driver);
    DriversTab->write(c, true, false);
}

// Takes the selected driver off the car, again straight in the database and without waiting for
// OK.
void TFormAddCar::UnlinkDriver() {
    if (DriversTab->model->recordset().empty())
        return;
    db::Call c("P_Cars");
    c.set("@R", proc::P_Cars::UnlinkDriver).set("@UniKey", CarKey).set("@Driver", DriversTab->currentKey());
    DriversTab->write(c, true, false);
}

void TFormAddCar::LoadPhoto(const QString& file) {
    // Loaded into a local first, so an unreadable file leaves the present picture in place. The
    // chosen one reaches the database when the card is saved.
    QPixmap p;
    if (!p.load(file)) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"),
                            Ui::Error, Ui::Ok);
        return;
    }
    stored_ = p;
    StoredPhoto->setPixmap(stored_);
}

void TFormAddCar::ClearStoredPhoto() {
    // Removal is stored as a placeholder picture. An empty pixmap would not do, since Save skips
    // @Photo for it and no new picture would be sent.
    stored_ = PlaceholderPicture();
    StoredPhoto->setPixmap(stored_);
}

// The main photo is chosen among the photos of the car's current driver, so without a driver there
// is nothing to choose from. CurrentDriver comes from LoadCar and does not follow changes made on
// the drivers tab.
void TFormAddCar::ChooseMainPhoto() {
    if (CurrentDriver == 0) {
        Warn(this, QStringLiteral("Отсутствует водитель у транспортного средства на текущий момент"));
        return;
    }
    TFormClear host(this);
    auto* picker = new TFramePhotos;
    host.dock(picker);
    host.setWindowTitle(QStringLiteral("Фотографии водителя"));
    host.resize(640, host.height());
    picker->InitFrame(CurrentDriver);
    picker->ListViewPhoto->setFocus();
    // Accepting without a selection changes nothing. The picker can still be read after the dialog
    // has closed because its host lives until the end of this method.
    if (UiService().exec(host) == QDialog::Accepted && picker->selectedKey != 0) {
        MainPhotoKey = picker->selectedKey;
        QPixmap p;
        if (p.load(picker->selectedPath))
            MainPhotoView->setPixmap(p.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Runs after a cancel too, and has to stay behind p.load, which reads the file at the picker's
    // selectedPath.
    picker->ClearFiles();
}

void TFormAddCar::ClearMainPhoto() {
    MainPhotoView->clear();
    // Save turns 0 into a NULL @PhotoKey.
    MainPhotoKey = 0;
}

// Reads the requirements for the car again and redraws the list, which discards ticks and ranges
// that were not saved.
void TFormAddCar::RefreshRequirements() {
    db::Recordset rs;
    DbLink().Guard(QStringLiteral("TFormAddCar.RefreshRequirements"), [&] {
        db::Call c("P_CarRequirements");
        c.set("@R", proc::P_CarRequirements::OfCar).set("@CarKey", CarKey);
        rs = DbLink().conn().open(c);
    });
    Requirements.clear();
    for (rs.first(); !rs.empty() && !rs.eof(); rs.next()) {
        TCarRequirement r;
        r.RequireKey = rs["UniKey"].asInt32();
        r.CarKey = rs["CarKey"].asInt32();
        r.RequireName = QString::fromStdString(rs["RequireName"].asText());
        r.Value = rs["ValueFrom"].asDouble();
        r.ValueTo = rs["ValueTo"].asDouble();
        // A missing date becomes a default DateTime; showRequirements leaves the date and employee
        // columns blank when its secs are 0.
        r.DateCreate = rs["DateCreate"].isNull() ? db::DateTime{} : rs["DateCreate"].asDateTime();
        r.FIO = QString::fromStdString(rs["FIO"].asText());
        r.isRangeValue = rs["isRangeValue"].asBool();
        // A row with CarKey 0 is a requirement the car lacks: it is still listed, but unticked.
        // CarKey then keeps the loaded state, against which RequirementSaveCode compares the tick.
        r.isSelected = r.CarKey != 0;
        Requirements.push_back(r);
    }
    showRequirements();
}

// Rebuilds the tree in the order of Requirements, one top-level item for each entry. filling_ is
// up meanwhile, so setting the check marks is not taken for the user's clicks.
void TFormAddCar::showRequirements() {
    filling_ = true;
    RequirementList->clear();
    for (const TCarRequirement& r : Requirements) {
        auto* item = new QTreeWidgetItem(RequirementList);
        item->setText(0, r.RequireName);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, r.isSelected ? Qt::Checked : Qt::Unchecked);
        // Requirements without a range show no numbers, and EditRange ignores them; the arrow
        // marks those that can be edited by a double click.
        if (r.isRangeValue) {
            item->setIcon(0, style()->standardIcon(QStyle::SP_ArrowRight));
            item->setText(1, RangeText(r.Value));
            item->setText(2, RangeText(r.ValueTo));
        }
        for (int c : {1, 2}) item->setTextAlignment(c, Qt::AlignCenter);
        if (r.DateCreate.secs != 0) {
            item->setText(3, FormatDateTime(r.DateCreate, QStringLiteral("dd.mm.yyyy hh:nn")));
            item->setText(4, r.FIO);
        }
    }
    filling_ = false;
}

void TFormAddCar::EditRange(int line) {
    // indexOfTopLevelItem gives -1 for an item it does not find.
    if (line < 0 || static_cast<std::size_t>(line) >= Requirements.size())
        return;
    TCarRequirement& r = Requirements[static_cast<std::size_t>(line)];
    if (!r.isRangeValue)
        return;
    TFormSelectRange d(this);
    // Decimals and limits come before setValue, because a spin box rounds and clamps to those in
    // force at that moment: with an upper limit of 99.99, a stored 250 would show as 99.99.
    for (QDoubleSpinBox* e : {d.From, d.To}) {
        e->setDecimals(2);
        e->setRange(-1e9, 1e9);
    }
    d.From->setValue(r.Value);
    d.To->setValue(r.ValueTo);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // The new range is kept in memory and does not tick the requirement. It reaches the server if
    // the requirement is ticked when the card is saved; for an unticked one that the car lacks,
    // RequirementSaveCode gives 0.
    r.Value = d.From->value();
    r.ValueTo = d.To->value();
    QTreeWidgetItem* item = RequirementList->topLevelItem(line);
    item->setText(1, QString::number(r.Value));
    item->setText(2, QString::number(r.ValueTo));
}

// Checks the required fields, then writes the car and after it the changed requirements. The
// result tells done whether the card may close.
bool TFormAddCar::Save() {
    QString errors;
    if (GOV_NUMBER->text().isEmpty())
        errors += QStringLiteral("Отсутствует описание транспортного средства");
    // Both checks run before the message, so a card that lacks both shows both complaints at once.
    if (ChosenKey(CarType).isNull())
        errors += QStringLiteral("Не введен тип транспортного средства");
    if (!errors.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), errors, Ui::Error, Ui::Ok);
        return false;
    }
    return DbLink().Guard(QStringLiteral("TFormAddCar.Save"), [&] {
        db::Call c("P_Cars");
        // CarKey is the key given to LoadCar; for a new car it belongs to the row that New has
        // already created, so this call saves into an existing row.
        c.set("@R", proc::P_Cars::Save).set("@UniKey", CarKey);
        fields.bind(c);
        if (!stored_.isNull()) {
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            // The picture is encoded as JPEG in memory, whatever format it was loaded from. If
            // that fails, the user is told and the rest of the car is still saved, without @Photo.
            // The byte count is passed along because the data may contain zero bytes.
            if (stored_.save(&buf, "JPG"))
                c.set("@Photo", db::Value(db::Blob{
                                    std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))}));
            else
                UiService().message(this, QStringLiteral("Ошибка"),
                                    QStringLiteral("Неверный формат фотографии!"), Ui::Error, Ui::Ok);
        }
        c.set("@PhotoKey", MainPhotoKey ? db::Value(MainPhotoKey) : db::Value());
        DbLink().conn().execute(c);
        for (const TCarRequirement& r : Requirements) {
            const int code = RequirementSaveCode(r);
            // 0 means the tick and the stored state already agree, so no call is made for this
            // requirement.
            if (code == 0)
                continue;
            db::Call q("P_CarRequirements");
            q.set("@R", code)
                .set("@UniKey", r.RequireKey)
                .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
            // The range goes along with every code, so a newly ticked range requirement sends its
            // values in the same call that gives it to the car.
            q.set("@CarKey", CarKey).set("@ValueFrom", r.Value).set("@ValueTo", r.ValueTo);
            DbLink().conn().execute(q);
        }
    });
}

void TFormAddCar::done(int r) {
    // Accepting saves first; if Save returns false the dialog stays open with the input intact. A
    // read-only card cannot be accepted at all. Cancelling passes straight through and saves
    // nothing.
    if (r == QDialog::Accepted && (isReadOnly || !Save()))
        return;
    QDialog::done(r);
}

}  // namespace dorvik::desktop
