/*
 * Keeps the street directory, the card of one street with its houses, and the dialog for a single
 * house. The directory fills a card from the current row, runs it and calls Save() only once it
 * was accepted. House edits made in the card go to the database at once through P_HOUSE and do not
 * wait for that. A new street therefore has its row and key reserved before its card opens, and
 * the row is deleted again when the card is cancelled or the save gives no key. Street changes set
 * a flag that makes the directory reopen the shared street references when it closes.
 */
#include "desktop/geography/streets.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_HOUSE.h"
#include "database/procedures/codes/Street_up.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Executes the call inside the link's Guard, under the name given in where. The call is taken by
// reference, so its output parameters can be read from the same object afterwards; callers do that
// only after a true result.
bool Run(db::Call& c, const QString& where) {
    return DbLink().Guard(where, [&] { DbLink().conn().execute(c); });
}

}  // namespace

// Only describes the list and loads nothing itself. TFormStreet calls Refresh() at the end of its
// own constructor, once its actions and rights are in place.
TFrameStreets::TFrameStreets(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameStreets"));
    logName = QStringLiteral("TFormStreet");
    procedure = "Street_up";
    listCode = proc::Street_up::List;
    model->setColumns({{"POST_INDEX", QStringLiteral("Индекс"), 60},
                       {"NAME_STREET", QStringLiteral("Наименование улицы"), 200},
                       {"ZONE", QStringLiteral("Номер зоны"), 95},
                       {"NAMEZONE", QStringLiteral("Зона/микрорайон"), 140},
                       {"NAMEGeoRegion", QStringLiteral("Район/город"), 140},
                       {"Patterns", QStringLiteral("Перечень домов"), 160},
                       {"ParityName", QStringLiteral("Четность"), 210},
                       {"AddSum", QStringLiteral("Наценка"), 70, Qt::AlignRight | Qt::AlignVCenter}});
    model->applyWidths(MainGrid);
    // The lambda reads region each time it runs, so changing the member and refreshing is enough
    // to switch the filter. With region 0 the parameter is left out altogether instead of being
    // sent as zero.
    filterParams = [this](db::Call& c) {
        c.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
        if (region > 0)
            c.set("@GeoRegion", region);
    };
}

// ---- house dialog ----

TFormAddHouse::TFormAddHouse(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddHouse"));
    setWindowTitle(QStringLiteral("Здание/объект"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    fields.build(this, form,
                 {{.name = "House",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Номер здания или\nназвание объекта"),
                   .maxLength = 40}});
    auto* object = new QPushButton(QStringLiteral("@"), this);
    object->setToolTip(QStringLiteral("Это объект без номера дома."));
    object->setFixedWidth(28);
    // Fills in the sign for an object without a house number. It is ordinary text for canAccept(),
    // which refuses only a blank name.
    connect(object, &QPushButton::clicked, this, [this] { fields.setValue("House", db::Value("@")); });
    form->addRow(QString(), object);
    v->addLayout(form);
    v->addWidget(new QLabel(
        QStringLiteral("Чтобы использовать координаты здания или объекта\nбез указания номера дома, "
                       "поставьте символ @ в поле\nномера укажите координаты."),
        this));
    auto* centre = new QGroupBox(QStringLiteral("Координаты центра"), this);
    auto* cf = new QFormLayout(centre);
    fields.build(centre, cf,
                 {{.name = "lat", .kind = FieldKind::Real, .caption = QStringLiteral("Широта")},
                  {.name = "lon", .kind = FieldKind::Real, .caption = QStringLiteral("Долгота")}});
    v->addWidget(centre);
    FromMap = new QPushButton(QStringLiteral("Уточнить координаты по карте..."), this);
    // Whether the map is available is checked once, while the dialog is being built.
    FromMap->setEnabled(MapActive());
    connect(FromMap, &QPushButton::clicked, this, [this] {
        // The search starts from the numbers now in the fields. They are written back only after a
        // true result, so giving up on the map leaves the typed coordinates alone.
        double lat = fields.number("lat"), lon = fields.number("lon");
        if (!MapGetLatLng(lat, lon))
            return;
        fields.setValue("lat", db::Value(lat));
        fields.setValue("lon", db::Value(lon));
    });
    v->addWidget(FromMap);
    v->addWidget(OkCancelButtons(this));
}

// Only the name is required, and spaces alone do not count as one. Coordinates are not checked,
// because a house may go without them: FindOnMap() then searches by address.
bool TFormAddHouse::canAccept() {
    if (!fields.text("House").trimmed().isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Не введен номер дома или название объекта!"), Ui::Error, Ui::Ok);
    return false;
}

// ---- street card ----

TFormAddStreet::TFormAddStreet(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddStreet"));
    setWindowTitle(QStringLiteral("Улица"));
    resize(980, 480);
    auto* h = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* header = new QLabel(QStringLiteral("Введите информацию об улице/объекте"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    left->addWidget(header);
    auto* form = new QFormLayout;
    // The field names are a contract with two other places. Save() puts an @ in front of each to
    // get the parameter name, and TFormStreet fills the fields from the list columns of the same
    // name. Renaming a field here means changing both.
    fields.build(this, form,
                 {{.name = "NAME_STREET",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Название"),
                   .maxLength = 40},
                  {.name = "alternative_name",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Альтернативное название"),
                   .maxLength = 40},
                  {.name = "POST_INDEX",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Почтовый индекс"),
                   .maxLength = 6},
                  {.name = "ZONE",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Ценовая зона"),
                   .zeroIsNone = true},
                  {.name = "Patterns",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Перечень номеров домов"),
                   .maxLength = 1024}});
    fields.control("Patterns")
        ->setToolTip(QStringLiteral("Введите диапазоны и номера домов,\nкоторые попадают в эту ценовую "
                                    "зону.\nНапример:\n1-50, 60, 70-75"));
    // The value behind each choice is the zone's UniKey, and the caption repeats that number
    // before the name: key 3 with the name "Центр" is shown as "3 - Центр". The loop moves the
    // cursor of the shared reference and leaves it at the end.
    std::vector<std::pair<long long, QString>> zones;
    db::Recordset& z = Refs().ref("Zone");
    for (z.first(); !z.eof(); z.next())
        zones.emplace_back(z["UniKey"].asInt(), QString::number(z["UniKey"].asInt()) + QStringLiteral(" - ") +
                                                    QString::fromStdString(z["NAMEZONE"].asText()));
    fields.setChoices("ZONE", zones);
    left->addLayout(form);
    auto* parity = new QGroupBox(QStringLiteral("Четность"), this);
    auto* pv = new QVBoxLayout(parity);
    // The button ids follow the order of the captions: 0 any house, 1 even, 2 odd. Save() sends
    // the id as @Parity and the directory uses the stored Parity to find the button, so the
    // captions must not be reordered.
    Parity = new QButtonGroup(this);
    int id = 0;
    for (const char* caption : {"любые дома", "только четные номера домов", "только нечетные номера домов"}) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), parity);
        Parity->addButton(r, id++);
        pv->addWidget(r);
    }
    // The group is exclusive, so with one button checked from the start checkedId() gives 0 to 2
    // in Save() and not the -1 of an empty group.
    Parity->button(0)->setChecked(true);
    left->addWidget(parity);
    auto* sum = new QFormLayout;
    fields.build(
        this, sum,
        {{.name = "AddSum",
          .kind = FieldKind::SpinMoney,
          .caption = QStringLiteral("Наценка на данную улицу, при расчете\nцены заказа по ценовым зонам (") +
                     QString::fromStdString(Server().NationalCurrencyStr) + QStringLiteral("):")}});
    left->addLayout(sum);
    left->addStretch();
    left->addWidget(OkCancelButtons(this));
    h->addLayout(left);

    auto* tabs = new QTabWidget(this);
    Houses = new ListFrame(tabs);
    Houses->setObjectName(QStringLiteral("Houses"));
    Houses->logName = QStringLiteral("TFormAddStreet");
    Houses->procedure = "P_HOUSE";
    Houses->listCode = proc::P_HOUSE::OfStreet;
    Houses->defaultOrder = QStringLiteral(" ORDER BY House");
    Houses->model->setColumns({{"House", QStringLiteral("Здание/объект"), 120},
                               {"lat", QStringLiteral("Широта"), 90},
                               {"lon", QStringLiteral("Долгота"), 90},
                               {"DateCreate", QStringLiteral("Время создания"), 150}});
    Houses->model->applyWidths(Houses->MainGrid);
    Houses->MainGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // street_ is read at each load and is 0 until InitStreet() has been called, which is why the
    // constructor does not load the houses.
    Houses->filterParams = [this](db::Call& c) { c.set("@Street", street_); };
    // The card reloads its houses itself after every change: the bar has no refresh of its own.
    Houses->action(QStringLiteral("Refresh"))->setVisible(false);
    Houses->addAction(QStringLiteral("NewHouse"), QStringLiteral("Новый"), QString(), false,
                      [this] { NewHouse(); });
    Houses->addAction(QStringLiteral("UpdateHouse"), QStringLiteral("Изменить"), QString(), false,
                      [this] { UpdateHouse(); });
    Houses->addAction(QStringLiteral("DelHouse"), QStringLiteral("Удалить"), QString(), false,
                      [this] { DelHouse(); });
    Houses
        ->addAction(QStringLiteral("ReplaceToZone"), QStringLiteral("Перенести"), QString(), false,
                    [this] { ReplaceToZone(); })
        ->setToolTip(QStringLiteral("перенести дома в другую улицу/зону"));
    Houses
        ->addAction(QStringLiteral("FindOnMap"), QStringLiteral("На карте"), QString(), false,
                    [this] { FindOnMap(); })
        ->setToolTip(QStringLiteral("Найти объект на карте"));
    Houses->addAction(QStringLiteral("MapGetGeo"), QStringLiteral("С карты"), QString(), false,
                      [this] { MapGetGeo(); });
    connect(Houses->MainGrid, &QTableView::doubleClicked, this, [this] { UpdateHouse(); });
    tabs->addTab(Houses, QStringLiteral("Здания/объекты"));
    h->addWidget(tabs, 1);
}

// street_ has to be set before the refresh, because the house list's filter reads it. The card's
// own fields are not touched; the caller fills them separately.
void TFormAddStreet::InitStreet(long long street, const QString& regionName) {
    street_ = street;
    regionName_ = regionName;
    Houses->Refresh();
}

// The place name for searches by address. With a single city it is the local MapCity setting,
// otherwise the region name given to InitStreet(). For a new street that name is the text in the
// directory's region picker, which may be blank.
QString TFormAddStreet::city() const {
    return Server().IsSingleCity ? Local().MapCity : regionName_;
}

long long TFormAddStreet::Save() {
    db::Call c("Street_up");
    // @UniKey travels both ways: the key of the bound row goes in and the procedure's answer comes
    // out. InitStreet() must have run first, or the key sent would be 0.
    c.set("@R", proc::Street_up::Save).set("@UniKey", street_).out("@UniKey", db::Value(street_));
    for (const char* f : {"NAME_STREET", "POST_INDEX", "ZONE", "Patterns", "AddSum", "alternative_name"})
        c.set(std::string("@") + f, fields.value(f));
    c.set("@Parity", Parity->checkedId());
    // A failed call gives 0 as well, so callers should read 0 as "not saved".
    if (!Run(c, QStringLiteral("TFormAddStreet.Save")))
        return 0;
    return c.get("@UniKey").asInt();
}

// Checks the name and nothing else. Whether the street exists already is learned only from Save(),
// which the directory calls after the card has closed.
bool TFormAddStreet::canAccept() {
    if (!fields.text("NAME_STREET").trimmed().isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введено название улицы!"),
                        Ui::Error, Ui::Ok);
    return false;
}

// Turns the selected grid rows into house keys. The row number of the grid is used directly as the
// record number, so the model must show the recordset in its own order, with no sorting layer
// between them. With nothing selected the result is empty, and the callers stop there.
std::vector<long long> TFormAddStreet::selectedHouses() const {
    std::vector<long long> keys;
    const db::Recordset& rs = Houses->model->recordset();
    const int c = rs.columnIndex("UniKey");
    for (const QModelIndex& i : Houses->MainGrid->selectionModel()->selectedRows())
        keys.push_back(rs.row(static_cast<std::size_t>(i.row())).at(static_cast<std::size_t>(c)).asInt());
    return keys;
}

// The shared last step of NewHouse(), UpdateHouse() and MapGetGeo(). It turns @UniKey into an
// output parameter that starts with whatever the caller set: the house's key for a change, nothing
// for a new house. The procedure answers with a null key when the name is taken, and this is
// reported to the user.
bool TFormAddStreet::writeHouse(db::Call& c) {
    c.out("@UniKey", c.get("@UniKey"));
    if (!Run(c, QStringLiteral("TFormAddStreet.House")))
        return false;
    // The reload comes before the null check, so the list is current even when the name was
    // refused. It also has to come before locate(), since a new house is not among the rows loaded
    // earlier.
    Houses->Refresh();
    if (c.get("@UniKey").isNull()) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Здание/объект с таким номером/названием уже существует"),
                            Ui::Error, Ui::Ok);
        return false;
    }
    Houses->locate(c.get("@UniKey").asInt());
    return true;
}

void TFormAddStreet::NewHouse() {
    TFormAddHouse d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_HOUSE");
    // The house is attached to street_ right away, so the street's row must already exist. For a
    // new street TFormStreet::NewStreet() reserves it before the card opens.
    c.set("@R", proc::P_HOUSE::Add)
        .set("@Street", street_)
        .set("@HOUSE", d.fields.text("House").trimmed().toStdString());
    c.set("@lat", d.fields.number("lat")).set("@lon", d.fields.number("lon"));
    writeHouse(c);
}

// Works on the current row and not on the selection, unlike DelHouse() and ReplaceToZone(). The
// key is read from the list after the dialog closes, so the current row must stay the same while
// the dialog is open.
void TFormAddStreet::UpdateHouse() {
    if (Houses->model->recordset().empty())
        return;
    TFormAddHouse d(this);
    d.fields.fillFrom(*Houses);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_HOUSE");
    c.set("@R", proc::P_HOUSE::Change)
        .set("@UniKey", Houses->currentKey())
        .set("@HOUSE", d.fields.text("House").trimmed().toStdString());
    c.set("@lat", d.fields.number("lat")).set("@lon", d.fields.number("lon"));
    writeHouse(c);
}

namespace {

// Joins the keys with commas and no spaces: 4, 17 and 23 become "4,17,23". The separator is added
// only when the string already holds something, so there is no leading comma. No keys would give
// an empty string, but both callers return before that.
std::string KeyList(const std::vector<long long>& keys) {
    std::string s;
    for (long long k : keys) s += (s.empty() ? "" : ",") + std::to_string(k);
    return s;
}

}  // namespace

// Deletes the whole selection in a single call. The number in the question is the count of
// selected houses, which tells the user when more than the current row is about to go.
void TFormAddStreet::DelHouse() {
    const std::vector<long long> keys = selectedHouses();
    if (keys.empty())
        return;
    if (UiService().message(
            this, QStringLiteral("Предупреждение"),
            QStringLiteral("Вы действительно хотите удалить ?\n") + QString::number(keys.size()),
            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_HOUSE");
    c.set("@R", proc::P_HOUSE::Delete).set("@SelectOrder", KeyList(keys));
    if (Run(c, QStringLiteral("TFormAddStreet.DelHouse")))
        Houses->Refresh();
}

// Moves the selected houses to a street chosen in a second directory window. The keys are
// collected before the picker opens, so the move applies to the selection the user started from.
void TFormAddStreet::ReplaceToZone() {
    const std::vector<long long> keys = selectedHouses();
    if (keys.empty())
        return;
    LogLine(QStringLiteral("TFormAddStreet.Streets:") + QStringLiteral("выполнение"));
    TFormStreet picker(this);
    picker.setWindowTitle(QStringLiteral("Выберите улицу из списка"));
    picker.setPickMode();
    // Accepting an empty directory counts as no choice, because there is no current street whose
    // key could be sent.
    if (UiService().exec(picker) != QDialog::Accepted || picker.Streets->model->recordset().empty())
        return;
    db::Call c("P_HOUSE");
    c.set("@R", proc::P_HOUSE::MoveToStreet)
        .set("@SelectOrder", KeyList(keys))
        .set("@Street", picker.Streets->currentKey());
    if (!Run(c, QStringLiteral("TFormAddStreet.ReplaceToZone")))
        return;
    Houses->Refresh();
    // The number shown is the count of keys sent, not a figure returned by the procedure.
    UiService().message(this, QStringLiteral("ДОРВИК"),
                        QStringLiteral("Изменено") + QStringLiteral(" ") + QString::number(keys.size()),
                        Ui::Info, Ui::Ok);
}

void TFormAddStreet::FindOnMap() {
    if (Houses->model->recordset().empty())
        return;
    const double lat = Houses->currentValue("lat").asDouble(), lon = Houses->currentValue("lon").asDouble();
    // Zero stands for "not set", and one zero is enough: latitude 55.7 with longitude 0 leads to
    // the search by address. That search uses the street name as it now stands in the card, saved
    // or not.
    if (lat != 0 && lon != 0)
        MapSetPositionLatLon(lat, lon);
    else
        MapSetPositionByAddress(fields.text("NAME_STREET"),
                                QString::fromStdString(Houses->currentValue("House").asText()), city());
}

void TFormAddStreet::MapGetGeo() {
    if (Houses->model->recordset().empty())
        return;
    const QString house = QString::fromStdString(Houses->currentValue("House").asText());
    double lat = 0, lon = 0;
    // A zero in either coordinate is treated like a failed search, so nothing is written and the
    // house keeps the coordinates it had.
    if (!MapGetLatLngByAddress(fields.text("NAME_STREET"), house, city(), lat, lon) || lat == 0 || lon == 0)
        return;
    db::Call c("P_HOUSE");
    // The change call carries name and coordinates together, as in UpdateHouse(), so the stored
    // name is sent along unchanged.
    c.set("@R", proc::P_HOUSE::Change)
        .set("@UniKey", Houses->currentKey())
        .set("@HOUSE", house.toStdString())
        .set("@lat", lat)
        .set("@lon", lon);
    writeHouse(c);
}

// ---- directory ----

TFormStreet::TFormStreet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormStreet"));
    setWindowTitle(QStringLiteral("Справочник: улицы города"));
    resize(1100, 600);
    auto* v = new QVBoxLayout(this);
    Streets = new TFrameStreets(this);
    Streets->addAction(QStringLiteral("NewStreet"), QStringLiteral("Новый"), QStringLiteral("FS_New"), true,
                       [this] { NewStreet(); });
    Streets->addAction(QStringLiteral("UpStreet"), QStringLiteral("Изменить"), QStringLiteral("FS_Up"), true,
                       [this] { UpStreet(); });
    Streets->addAction(QStringLiteral("DelStreet"), QStringLiteral("Удалить"), QStringLiteral("FS_Del"), true,
                       [this] { DelStreet(); });
    // "Обновить" comes after the three edits, before "Копия".
    QAction* refresh = Streets->action(QStringLiteral("Refresh"));
    // removeAction() only takes the action off the bar and does not destroy it, so the same object
    // with its connections can be appended again. "CopyStreet" is added after this and therefore
    // lands behind it.
    Streets->toolBar->removeAction(refresh);
    Streets->toolBar->addAction(refresh);
    Streets
        ->addAction(QStringLiteral("CopyStreet"), QStringLiteral("Копия"), QString(), true,
                    [this] { NewStreet(true); })
        ->setToolTip(QStringLiteral("Создать копию улицы и\nперевести на нее курсор."));
    // A double click does not pass through the action, so the action's enabled state is asked for
    // here. Where editing is off, nothing opens. Enter in the search box follows the same rule.
    connect(Streets->MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = Streets->action(QStringLiteral("UpStreet")); a && a->isEnabled())
            UpStreet();
    });
    v->addWidget(Streets);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Поиск по названию:"), this));
    Search = new QComboBox(this);
    Search->setObjectName(QStringLiteral("Search"));
    Search->setEditable(true);
    // Text typed into the box must not become an item, because each item carries a street key as
    // its data and typed text would have none.
    Search->setInsertPolicy(QComboBox::NoInsert);
    Search->setMinimumWidth(220);
    // activated is emitted only when the user makes a choice, so refilling the list in afterLoad()
    // does not move the grid's cursor. The row is found by key, which keeps streets with the same
    // name apart.
    connect(Search, &QComboBox::activated, this,
            [this](int i) { Streets->locate(Search->itemData(i).toLongLong()); });
    connect(Search->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (QAction* a = Streets->action(QStringLiteral("UpStreet")); a && a->isEnabled())
            UpStreet();
    });
    bottom->addWidget(Search);
    OnlyRegion = new QCheckBox(QStringLiteral("Показывать только для района:"), this);
    Region = new QComboBox(this);
    Region->setObjectName(QStringLiteral("Region"));
    // The blank first entry holds an empty variant, which toLongLong() turns into 0, the value for
    // no region filter.
    Region->addItem(QString(), QVariant());
    db::Recordset& regions = Refs().ref("Region");
    for (regions.first(); !regions.eof(); regions.next())
        Region->addItem(QString::fromStdString(regions["NameGeoRegion"].asText()),
                        QVariant::fromValue(regions["UniKey"].asInt()));
    Region->setEnabled(false);
    // Ticking the box only enables the picker; choosing a region reloads.
    connect(OnlyRegion, &QCheckBox::toggled, this, [this](bool on) {
        Region->setEnabled(on);
        // The list is reloaded only when the region in effect really changes. With the blank entry
        // chosen, ticking the box keeps 0 and loads nothing; with region 7 already chosen, ticking
        // goes from 0 to 7 and unticking from 7 to 0, and each reloads.
        const long long was = Streets->region;
        Streets->region = on ? Region->currentData().toLongLong() : 0;
        if (Streets->region != was)
            Streets->Refresh();
    });
    connect(Region, &QComboBox::activated, this, [this] {
        Streets->region = OnlyRegion->isChecked() ? Region->currentData().toLongLong() : 0;
        Streets->Refresh();
    });
    bottom->addWidget(OnlyRegion);
    bottom->addWidget(Region);
    bottom->addStretch();
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    bottom->addWidget(Status);
    OK = new QPushButton(QStringLiteral("OK"), this);
    // Enter in the search box opens the street, it does not close the directory.
    OK->setAutoDefault(false);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(OK);
    v->addLayout(bottom);
    // Connected before the first Refresh() below, so that the first load also fills the counter
    // and the search list.
    connect(Streets->model, &QAbstractItemModel::modelReset, this, [this] { afterLoad(); });
    Streets->applyRights();
    Streets->Refresh();
}

// The constructor has already applied the rights, so they must be applied once more for readOnly
// to take effect. Call this before the dialog is run.
void TFormStreet::setPickMode() {
    Streets->readOnly = true;
    Streets->applyRights();
}

void TFormStreet::afterLoad() {
    Status->setText(QStringLiteral("Всего") + QStringLiteral(": ") +
                    QString::number(Streets->model->recordset().recordCount()));
    Search->clear();
    const db::Recordset& rs = Streets->model->recordset();
    const int name = rs.columnIndex("NAME_STREET"), key = rs.columnIndex("UniKey");
    // A recordset without the name column gives a negative index, and the loop then adds nothing.
    for (std::size_t r = 0; name >= 0 && r < rs.recordCount(); ++r)
        Search->addItem(QString::fromStdString(rs.row(r).at(static_cast<std::size_t>(name)).asText()),
                        QVariant::fromValue(rs.row(r).at(static_cast<std::size_t>(key)).asInt()));
    // A combo box selects its first item when it is filled from empty. Clearing the index keeps
    // the box from showing a street nobody picked.
    Search->setCurrentIndex(-1);
}

void TFormStreet::NewStreet(bool copy) {
    if (copy && Streets->model->recordset().empty())
        return;
    db::Call reserve("Street_up");
    // The row is created before the card is shown because houses entered in the card are written
    // immediately and need the key of their street.
    reserve.set("@R", proc::Street_up::New).out("@UniKey");
    if (!Run(reserve, QStringLiteral("TFormStreet.NewStreet")))
        return;
    const long long key = reserve.get("@UniKey").asInt();
    TFormAddStreet card(this);
    card.InitStreet(key, Region->currentText());
    // A new street starts with an asterisk as its house list. For a copy, the loop below replaces
    // it with the list of the source street.
    card.fields.setValue("Patterns", db::Value("*"));
    if (copy) {
        // The copy takes these four fields and the parity from the current row. The surcharge, the
        // alternative name and the houses are not carried over.
        for (const char* f : {"NAME_STREET", "POST_INDEX", "Patterns", "ZONE"})
            card.fields.setValue(f, Streets->currentValue(f));
        card.Parity->button(static_cast<int>(Streets->currentValue("Parity").asInt()))->setChecked(true);
    }
    // Takes back the reserved row. It serves both the cancelled card and the refused save; without
    // it an unfinished street would stay in the directory.
    auto drop = [&] {
        db::Call del("Street_up");
        del.set("@R", proc::Street_up::Delete).set("@UniKey", key);
        Run(del, QStringLiteral("TFormStreet.NewStreet"));
    };
    if (UiService().exec(card) != QDialog::Accepted) {
        // The reserved row and any house written under it go.
        drop();
        Streets->Refresh();
        return;
    }
    const long long saved = card.Save();
    if (saved == 0) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Такая улица уже существует !"),
                            Ui::Error, Ui::Ok);
        drop();
    }
    changed = true;
    Streets->Refresh();
    // A refused save has no row to go to. After a good one the list must be reloaded first, since
    // the new street was not among the rows loaded before.
    if (saved)
        Streets->locate(saved);
}

void TFormStreet::UpStreet() {
    if (Streets->model->recordset().empty())
        return;
    // The key is kept from before the card opens, so the cursor can return to the same street once
    // the list has been reloaded.
    const long long key = Streets->currentKey();
    TFormAddStreet card(this);
    for (const char* f : {"NAME_STREET", "POST_INDEX", "Patterns", "ZONE", "AddSum", "alternative_name"})
        card.fields.setValue(f, Streets->currentValue(f));
    card.Parity->button(static_cast<int>(Streets->currentValue("Parity").asInt()))->setChecked(true);
    card.InitStreet(key, QString::fromStdString(Streets->currentValue("NAMEGeoRegion").asText()));
    // Cancelling leaves the street's own fields as they were, but house changes made in the card
    // are already stored.
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    if (card.Save() == 0)
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Такая улица уже существует !"),
                            Ui::Error, Ui::Ok);
    changed = true;
    Streets->Refresh();
    Streets->locate(key);
}

void TFormStreet::DelStreet() {
    if (Streets->model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("Street_up");
    c.set("@R", proc::Street_up::Delete).set("@UniKey", Streets->currentKey());
    if (!Run(c, QStringLiteral("TFormStreet.DelStreet")))
        return;
    // Reached only after a successful call, so a failed or declined deletion does not cause the
    // references to be reopened on closing.
    changed = true;
    Streets->Refresh();
}

// QDialog leads accept(), reject() and the window's close button through here, so the references
// are renewed whichever way the directory is left. The result of the Guard is not examined, and
// the dialog closes with the code it was given.
void TFormStreet::done(int r) {
    if (changed) {
        DbLink().Guard(QStringLiteral("TFormStreet.Close"), [] {
            Refs().reopenRef("Streets");
            Refs().reopenRef("Streets2");
        });
        changed = false;
    }
    QDialog::done(r);
}

}  // namespace dorvik::desktop
