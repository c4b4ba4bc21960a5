/*
 * Lists the saved routes of one phone number and edits them in a dialog with a departure half and
 * a destination half. InitFrame sets the phone and loads its rows through RefreshRoutes. New and
 * Update prepare a database call and give it to runCard, which shows the dialog and on OK has it
 * bind its fields into that same call; the call is then written and the list reloaded. Both halves
 * of the dialog come from makeHalf, whose button handlers work on the From and To members. A
 * coordinate of 0 means that none is set: the fields start that way, and bind sends it as null.
 */
#include "desktop/phones/routes_by_phone.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_ROUTES_BY_PHONE.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/addresses.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Six decimals and a dot whatever the system locale, so 55.75 becomes "55.750000" and
// ParseCoordinate can read it back.
QString Coordinate(double v) {
    return QString::number(v, 'f', 6);
}
// Takes a comma or a dot as the decimal sign: " 55,75 " gives 55.75. Empty or unreadable text
// gives 0, which the callers treat as no coordinate.
double ParseCoordinate(const QLineEdit* e) {
    QString t = e->text().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// Index 0 is a blank item without data, meaning no region. The clear button, fill and RegionValue
// depend on it being there, so it is added even when the GeoRegions reference is not open.
void FillRegions(QComboBox* c) {
    c->clear();
    c->addItem(QString(), QVariant());
    if (!Refs().refOpen("GeoRegions"))
        return;
    const db::Recordset& rs = Refs().ref("GeoRegions");
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        c->addItem(QString::fromStdString(
                       rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("NameGeoRegion"))).asText()),
                   QVariant::fromValue<qlonglong>(
                       rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("UniKey"))).asInt()));
}

// The blank item carries no data and so becomes a null parameter; another item gives its region
// key.
db::Value RegionValue(const QComboBox* c) {
    return c->currentData().isValid() ? db::Value(c->currentData().toLongLong()) : db::Value();
}

}  // namespace

TFormAddRouteByPhone::TFormAddRouteByPhone(QWidget* parent) : QDialog(parent) {
    auto* v = new QVBoxLayout(this);
    auto* halves = new QHBoxLayout;
    From = makeHalf(QStringLiteral("Откуда:"), QStringLiteral("green"));
    To = makeHalf(QStringLiteral("Куда:"), QStringLiteral("maroon"));
    // Street is created as a direct child of its group box, so its parent widget is the whole
    // half.
    halves->addWidget(From.Street->parentWidget());
    halves->addWidget(To.Street->parentWidget());
    v->addLayout(halves);
    auto* buttons = new QDialogButtonBox(this);
    ShowRoute = buttons->addButton(QStringLiteral("Показать маршрут"), QDialogButtonBox::ActionRole);
    ShowRoute->setObjectName(QStringLiteral("ShowRoute"));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(ShowRoute, &QPushButton::clicked, this, [this] {
        MapGetKm(From.Street->text(), To.Street->text(), From.House->text(), To.House->text(), cityOf(From),
                 cityOf(To), ParseCoordinate(From.Lat), ParseCoordinate(From.Lon), ParseCoordinate(To.Lat),
                 ParseCoordinate(To.Lon));
    });
    // The state of the map is read once, while the dialog is being built; the buttons do not
    // follow a map that opens or closes later.
    const bool map = MapActive();
    for (QPushButton* b :
         {From.ShowAddress, From.Find, From.Point, To.ShowAddress, To.Find, To.Point, ShowRoute})
        b->setEnabled(map);
}

// Builds one half and returns its widget pointers by value; the group box owns the widgets. The
// caption also decides which half it is: "Откуда:" makes it From, anything else To, so the texts
// in the constructor and the test below must match.
TFormAddRouteByPhone::Half TFormAddRouteByPhone::makeHalf(const QString& caption, const QString& color) {
    auto* box = new QGroupBox(caption, this);
    box->setStyleSheet(QStringLiteral("QGroupBox { color: %1; font-weight: bold; }").arg(color));
    auto* f = new QFormLayout(box);
    Half h{};
    h.GeoRegion = new QComboBox(box);
    FillRegions(h.GeoRegion);
    auto* clear = new QPushButton(QStringLiteral("X"), box);
    clear->setToolTip(QStringLiteral("Очистить поле."));
    clear->setMaximumWidth(28);
    // Index 0 is the blank item of FillRegions, so clearing means choosing no region.
    connect(clear, &QPushButton::clicked, h.GeoRegion, [c = h.GeoRegion] { c->setCurrentIndex(0); });
    auto* regionRow = new QHBoxLayout;
    regionRow->addWidget(h.GeoRegion, 1);
    regionRow->addWidget(clear);
    h.RegionLabel = new QLabel(QString::fromStdString(Server().GlobalRegionName), box);
    f->addRow(h.RegionLabel, regionRow);
    h.Street = new QLineEdit(box);
    h.Street->setMaxLength(40);
    f->addRow(QStringLiteral("Улица:"), h.Street);
    h.House = new QLineEdit(box);
    h.House->setMaxLength(16);
    h.ShowAddress = new QPushButton(QStringLiteral("На карте"), box);
    h.ShowAddress->setToolTip(QStringLiteral("Показать адрес на карте."));
    auto* houseRow = new QHBoxLayout;
    houseRow->addWidget(h.House, 1);
    houseRow->addWidget(h.ShowAddress);
    f->addRow(QStringLiteral("№дома/подъезда:"), houseRow);
    h.Lat = new QLineEdit(QStringLiteral("0.000000"), box);
    h.Lon = new QLineEdit(QStringLiteral("0.000000"), box);
    f->addRow(QStringLiteral("Широта"), h.Lat);
    f->addRow(QStringLiteral("Долгота"), h.Lon);
    h.Find = new QPushButton(QStringLiteral("Найти"), box);
    h.Point = new QPushButton(QStringLiteral("Указать"), box);
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(h.Find);
    mapRow->addWidget(h.Point);
    f->addRow(mapRow);
    const bool isFrom = caption == QStringLiteral("Откуда:");
    // Gives both halves distinct object names by adding a suffix: "Street" becomes "StreetFrom" in
    // one half and "StreetTo" in the other.
    for (auto [w, name] : {std::pair<QWidget*, const char*>{h.GeoRegion, "GeoRegion"},
                           {h.Street, "Street"},
                           {h.House, "House"},
                           {h.Lat, "Lat"},
                           {h.Lon, "Lon"},
                           {h.Find, "Find"},
                           {h.Point, "Point"},
                           {h.ShowAddress, "ShowAddress"}})
        w->setObjectName(QLatin1String(name) + (isFrom ? QStringLiteral("From") : QStringLiteral("To")));
    // The handlers outlive the local h, so they go through the member that the constructor assigns
    // from the returned copy. That member is not filled yet at this point; it is only read on a
    // click, after the assignment.
    Half* self = isFrom ? &From : &To;
    connect(h.ShowAddress, &QPushButton::clicked, this, [this, self] {
        // A nonzero latitude means the point is known, and the map goes straight to it; otherwise
        // the map looks the address up by street, house number and city.
        if (ParseCoordinate(self->Lat) != 0)
            MapSetPositionLatLon(ParseCoordinate(self->Lat), ParseCoordinate(self->Lon));
        else
            MapSetPositionByAddress(self->Street->text(), ExtractHouseNumber(self->House->text()),
                                    cityOf(*self));
    });
    connect(h.Find, &QPushButton::clicked, this, [this, self] {
        // Without a street there is nothing to look up, and the click does nothing.
        if (self->Street->text().trimmed().isEmpty())
            return;
        double lat = 0, lon = 0;
        if (!MapGetLatLngByAddress(self->Street->text(), ExtractHouseNumber(self->House->text()),
                                   cityOf(*self), lat, lon))
            return;
        // A zero in either coordinate counts as not found, so what the user already has in the two
        // fields is kept.
        if (lat == 0 || lon == 0)
            return;
        self->Lat->setText(Coordinate(lat));
        self->Lon->setText(Coordinate(lon));
    });
    connect(h.Point, &QPushButton::clicked, this, [self] {
        // The current coordinates are handed to the map call as starting values. When it returns
        // false, both fields keep their text.
        double lat = ParseCoordinate(self->Lat), lon = ParseCoordinate(self->Lon);
        if (!MapGetLatLng(lat, lon))
            return;
        self->Lat->setText(Coordinate(lat));
        self->Lon->setText(Coordinate(lon));
    });
    return h;
}

// With a single city the name comes from the local settings and the chosen region plays no part.
// Otherwise the caption of the region serves as the city, which is empty for the blank item.
QString TFormAddRouteByPhone::cityOf(const Half& h) const {
    if (Server().IsSingleCity)
        return Local().MapCity;
    return h.GeoRegion->currentText();
}

// Copies one row into both halves. The row must exist in the recordset; runCard asks for this only
// when editing, and a new route keeps the initial values of the fields.
void TFormAddRouteByPhone::fill(const db::Recordset& rows, std::size_t row) {
    auto text = [&](const char* c) {
        return QString::fromStdString(
            rows.row(row).at(static_cast<std::size_t>(rows.columnIndex(c))).asText());
    };
    auto num = [&](const char* c) {
        return rows.row(row).at(static_cast<std::size_t>(rows.columnIndex(c))).asDouble();
    };
    auto key = [&](const char* c) { return rows.row(row).at(static_cast<std::size_t>(rows.columnIndex(c))); };
    From.Street->setText(text("STREETFROM"));
    From.House->setText(text("HouseFrom"));
    To.Street->setText(text("StreetTo"));
    To.House->setText(text("HouseTo"));
    // A null region selects the blank item, and so does a key missing from the list, where
    // findData returns -1 and max raises it to 0. The key is wrapped as qlonglong because
    // FillRegions stores it in that type.
    for (auto [c, v] :
         {std::pair{From.GeoRegion, key("GeoRegionFrom")}, std::pair{To.GeoRegion, key("GeoRegionTo")}})
        c->setCurrentIndex(v.isNull() ? 0
                                      : std::max(0, c->findData(QVariant::fromValue<qlonglong>(v.asInt()))));
    From.Lat->setText(Coordinate(num("LatFrom")));
    From.Lon->setText(Coordinate(num("LonFrom")));
    To.Lat->setText(Coordinate(num("LatTo")));
    To.Lon->setText(Coordinate(num("LonTo")));
}

// Adds the fields to a call whose code and keys the caller has already set. Empty text and zero
// coordinates go as null: an untouched "0.000000" sends null, while "55,75" sends 55.75.
void TFormAddRouteByPhone::bind(db::Call& call) const {
    auto text = [](const QLineEdit* e) {
        return e->text().isEmpty() ? db::Value() : db::Value(e->text().toStdString());
    };
    auto coord = [](const QLineEdit* e) {
        return ParseCoordinate(e) == 0 ? db::Value() : db::Value(ParseCoordinate(e));
    };
    // The departure street is sent as plain text with no null case, because done does not let OK
    // through without it.
    call.set("@StreetFrom", From.Street->text().toStdString())
        .set("@HouseFrom", text(From.House))
        .set("@StreetTo", text(To.Street))
        .set("@HouseTo", text(To.House))
        .set("@GeoRegionFrom", RegionValue(From.GeoRegion))
        .set("@GeoRegionTo", RegionValue(To.GeoRegion))
        .set("@LatFrom", coord(From.Lat))
        .set("@LatTo", coord(To.Lat))
        .set("@LonFrom", coord(From.Lon))
        .set("@LonTo", coord(To.Lon));
}

// Both OK and Cancel pass through here. Returning without calling the base keeps the dialog open
// with everything typed so far; a street of spaces alone counts as empty. Cancel is not checked.
void TFormAddRouteByPhone::done(int r) {
    if (r == QDialog::Accepted && From.Street->text().trimmed().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введено название улицы!"),
                            Ui::Error, Ui::Ok);
        return;
    }
    QDialog::done(r);
}

TFrameRoutesByPhone::TFrameRoutesByPhone(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameRoutesByPhone"));
    logName = QStringLiteral("TFrameRoutesByPhone");
    procedure = "P_ROUTES_BY_PHONE";
    deleteCode = proc::P_ROUTES_BY_PHONE::Delete;
    std::vector<GridColumn> cols{{"OrderCount", QStringLiteral("Заказов"), 50, Qt::AlignCenter},
                                 {"StreetFrom", QStringLiteral("Улица Откуда"), 100},
                                 {"HouseFrom", QStringLiteral("Дом Откуда"), 70},
                                 {"StreetTo", QStringLiteral("Улица Куда"), 100},
                                 {"HouseTo", QStringLiteral("Дом Куда"), 60},
                                 {"LatFrom", QStringLiteral("Широта Откуда"), 90},
                                 {"LonFrom", QStringLiteral("Долгота Откуда"), 90},
                                 {"LatTo", QStringLiteral("Широта Куда"), 70},
                                 {"LonTo", QStringLiteral("Долгота Куда"), 70}};
    // Index 1 is StreetFrom. The colours have to be set before cols is moved into the model.
    cols[1].color = ColorFromNumber(8978383);
    cols[1].titleColor = ColorFromNumber(46944);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    // The refresh of the base takes the frame's phone key; the key is bound.
    filterParams = [this](db::Call& c) { c.set("@PhoneKey", phoneKey); };
    // The frame's own actions replace the base's refresh, which would open a closed list.
    if (QAction* r = action(QStringLiteral("Refresh")))
        r->setVisible(false);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true, [this] { New(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QString(), true, [this] { Update(); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    addAction(QStringLiteral("RefreshRoutes"), QStringLiteral("Обновить"), QString(), false,
              [this] { RefreshRoutes(); });
    useGridLayout(QStringLiteral("FrameRoutesByPhone"), QStringLiteral("маршрут"));
    // With onPick set, a double click hands the frame to the host, even in a read-only list.
    // Without it, the click opens the route for editing unless the list is read-only.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (onPick)
            onPick(*this);
        else if (!readOnly)
            Update();
    });
}

// Can be called again for another phone: it replaces the key, the number and the mode, then
// reloads. Hiding the three edit actions is only the visible part of read-only mode; New, Update
// and Delete test readOnly themselves.
void TFrameRoutesByPhone::InitFrame(bool ro, std::int32_t key, const QString& number) {
    readOnly = ro;
    phoneKey = key;
    phone = number;
    for (const char* n : {"New", "Up", "Del"}) action(QLatin1String(n))->setVisible(!ro);
    RefreshRoutes();
}

// Key 0 means there is no phone to list routes for. The grid is then emptied without a database
// call, so rows of an earlier phone do not remain, and the result still counts as success.
bool TFrameRoutesByPhone::RefreshRoutes() {
    if (phoneKey == 0) {
        model->setRecordset(db::Recordset());
        return true;
    }
    return Refresh();
}

// Shows the card and binds it into the caller's call only after OK; on false the call has received
// nothing from the card. With current set, the card starts from the selected row, or from row 0
// when nothing is selected, so the caller must first make sure that the list is not empty.
bool TFrameRoutesByPhone::runCard(db::Call& call, bool current) {
    TFormAddRouteByPhone card(this);
    card.setWindowTitle(QStringLiteral("маршрут") + QLatin1Char(' ') + phone);
    if (current) {
        const QModelIndex i = MainGrid->currentIndex();
        card.fill(model->recordset(), i.isValid() ? static_cast<std::size_t>(i.row()) : 0);
    }
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    card.bind(call);
    return true;
}

// Needs a phone key, because the new route is stored under it; with key 0 the action does nothing.
void TFrameRoutesByPhone::New() {
    if (readOnly || phoneKey == 0)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_ROUTES_BY_PHONE::Add).set("@PhoneKey", phoneKey);
    // The list is reloaded only if the write succeeds; after a failed write it stays as it was.
    if (runCard(c, false))
        write(c, false, false) && RefreshRoutes();
}

void TFrameRoutesByPhone::Update() {
    if (readOnly || model->recordset().empty())
        return;
    // The route key is taken before the card opens, so the save goes to the row that was current
    // when editing began.
    db::Call c(procedure);
    c.set("@R", proc::P_ROUTES_BY_PHONE::Save).set("@PhoneKey", phoneKey).set("@UniKey", currentKey());
    if (runCard(c, true))
        write(c, false, false) && RefreshRoutes();
}

// Any answer other than Yes leaves the route alone. The route's own key is enough for the
// procedure here, so no phone key is sent.
void TFrameRoutesByPhone::Delete() {
    if (readOnly || model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_ROUTES_BY_PHONE::Delete).set("@UniKey", currentKey());
    write(c, false, false) && RefreshRoutes();
}

}  // namespace dorvik::desktop
