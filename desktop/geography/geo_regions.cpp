/*
 * Lists the geographic regions and edits them through a card, with the list, the saves and the
 * deletion going through codes of the zone_up procedure. InitFrame sets the filter and rights and
 * loads the list; New and Update open TAddGeoRegion, turn its fields into a call with RegionCall,
 * write it and let reloadAt find the row again by name. The card builds its editors in the
 * constructor, but the city list is loaded by InitForm, so a caller has to run that before showing
 * the card.
 */
#include "desktop/geography/geo_regions.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_ZembaCity.h"
#include "database/procedures/codes/zone_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/startup/order_hooks.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// Builds an SQL tail for a query that uses the alias GR. Service 5 with key 12 gives AND
// (GR.UniKey IN (SELECT GeoRegion FROM LPSrcGeoLink WHERE LPSrc=5) OR GR.UniKey=12): the service's
// linked regions plus the given one, even if it is not linked. Without a service the result is
// empty, the key is ignored and nothing is narrowed.
QString GeoRegionCondition(long long taxiService, long long key) {
    if (taxiService <= 0)
        return {};
    // The bracket opened here and closed in the return keeps the OR from escaping the AND and
    // weakening the conditions before it.
    QString c = QStringLiteral(" AND (GR.UniKey IN (SELECT GeoRegion FROM LPSrcGeoLink WHERE LPSrc=") +
                QString::number(taxiService) + QLatin1Char(')');
    if (key > 0)
        c += QStringLiteral(" OR GR.UniKey=") + QString::number(key);
    return c + QLatin1Char(')');
}

TFrameGeoRegions::TFrameGeoRegions(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameGeoRegions"));
    logName = QStringLiteral("TFrameGeoRegions");
    procedure = "zone_up";
    listCode = proc::zone_up::Regions;
    deleteCode = proc::zone_up::DeleteRegion;
    deleteCaption = QStringLiteral("Предупреждение");
    refusalCaption = QStringLiteral("Предупреждение");
    model->setColumns({{"UniKey", QStringLiteral("Ключ"), 50},
                       {"NAMEGEOREGION", QStringLiteral("Название территории"), 220},
                       {"lat", QStringLiteral("Широта центра (радианы)"), 140},
                       {"lon", QStringLiteral("Долгота центра (радианы)"), 140},
                       {"radius", QStringLiteral("Радиус (m)"), 80},
                       {"CityName", QStringLiteral("Город (биржа)"), 160}});
    model->applyWidths(MainGrid);
    action(QStringLiteral("Refresh"))->setObjectName(QStringLiteral("RefreshGeoRegions"));
    addAction(QStringLiteral("AddGeoRegion"), QStringLiteral("Новый"), QStringLiteral("FZ_AddGeoRegion"),
              true, [this] { New(); });
    addAction(QStringLiteral("UpGeoRegion"), QStringLiteral("Изменить"), QStringLiteral("FZ_UpGeoRegion"),
              true, [this] { Update(); });
    addAction(QStringLiteral("DelGeoRegion"), QStringLiteral("Удалить"), QStringLiteral("FZ_DelGeoRegion"),
              true, [this] { Delete(); });
    // The user's key is read when the lambda runs, not once at construction.
    filterParams = [](db::Call& c) { c.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey); };
    Status = new QLabel(QStringLiteral("Всего: 0"), this);
    Status->setObjectName(QStringLiteral("Status"));
    layout()->addWidget(Status);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        Status->setText(QStringLiteral("Всего: ") + QString::number(model->recordset().recordCount()));
    });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click must not get past the rights: it opens the card only if the edit action
        // exists and is enabled.
        if (QAction* a = action(QStringLiteral("UpGeoRegion")); a && a->isEnabled())
            Update();
    });
}

// The order matters: readOnly has to be set before applyRights and the condition before Refresh,
// and locate needs the loaded rows. With key 0 no row is looked for.
void TFrameGeoRegions::InitFrame(long long taxiService, long long key, bool readOnlyMode) {
    readOnly = readOnlyMode;
    extraCondition = GeoRegionCondition(taxiService, key);
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

// Finds a saved region by its name, the one thing the callers pass. The first equal name wins if
// there are duplicates; if the name or the column is missing, no row is located.
void TFrameGeoRegions::reloadAt(const QString& name) {
    Refresh();
    const db::Recordset& rs = model->recordset();
    const int c = rs.columnIndex("NameGeoRegion");
    // A negative c stands for an absent column; testing it first keeps it out of the size_t cast
    // below, where it would become a huge index.
    for (std::size_t r = 0; c >= 0 && r < rs.recordCount(); ++r) {
        if (QString::fromStdString(rs.row(r).at(static_cast<std::size_t>(c)).asText()) == name) {
            locate(rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("UniKey"))).asInt());
            break;
        }
    }
    Refresh();
}

namespace {

// Serves both adding and saving: each parameter is the field name with @ before it, such as
// @radius. Update adds @UniKey itself, since a new region has no key yet.
db::Call RegionCall(proc::zone_up::Code code, const TAddGeoRegion& card) {
    db::Call c("zone_up");
    c.set("@R", code);
    for (const char* f : {"NameGeoRegion", "lat", "lon", "radius", "CityId", "OrderSrcWEB"})
        c.set(std::string("@") + f, card.fields.value(f));
    return c;
}

}  // namespace

void TFrameGeoRegions::New() {
    TAddGeoRegion card(this);
    card.InitForm();
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c = RegionCall(proc::zone_up::AddRegion, card);
    if (!write(c, false, false))
        return;
    reloadAt(card.fields.text("NameGeoRegion"));
}

void TFrameGeoRegions::Update() {
    if (model->recordset().empty() || readOnly)
        return;
    const long long key = currentKey();
    TAddGeoRegion card(this);
    card.isNew = false;
    // The name goes in before InitForm, which remembers it as the opened name for the rename
    // warning; the city goes in after, when its list has been loaded.
    for (const char* f : {"NameGeoRegion", "lat", "lon"}) card.fields.setValue(f, currentValue(f));
    card.InitForm();
    for (const char* f : {"CityId", "radius", "OrderSrcWEB"}) card.fields.setValue(f, currentValue(f));
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c = RegionCall(proc::zone_up::SaveRegion, card);
    c.set("@UniKey", key);
    if (!write(c, false, false))
        return;
    reloadAt(card.fields.text("NameGeoRegion"));
}

void TFrameGeoRegions::Delete() {
    if (model->recordset().empty())
        return;
    const long long key = currentKey();
    if (UiService().message(this, deleteCaption, deleteQuestion, Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call d(procedure);
    d.set("@R", proc::zone_up::DeleteRegion).out("@UniKey", db::Value(key));
    if (!write(d, false))
        return;
    Refresh();
    locate(key);
}

TAddGeoRegion::TAddGeoRegion(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddGeoRegion"));
    setWindowTitle(QStringLiteral("Район/город"));
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Наибольшая географическая территория"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(header);
    auto* main = new QFormLayout;
    fields.build(this, main,
                 {{.name = "NameGeoRegion",
                   .kind = FieldKind::Text,
                   .caption = QStringLiteral("Наименование района или города *"),
                   .maxLength = 64}});
    v->addLayout(main);
    auto* centre = new QGroupBox(QStringLiteral("Координаты центра"), this);
    auto* cf = new QFormLayout(centre);
    fields.build(this, cf,
                 {{.name = "lat", .kind = FieldKind::Real, .caption = QStringLiteral("Широта")},
                  {.name = "lon", .kind = FieldKind::Real, .caption = QStringLiteral("Долгота")},
                  {.name = "radius",
                   .kind = FieldKind::Real,
                   .caption = QStringLiteral("Радиус стоянки (m)"),
                   .decimals = 0}});
    auto* fromMap = new QPushButton(QStringLiteral("Уточнить координаты по карте..."), centre);
    fromMap->setObjectName(QStringLiteral("FromMap"));
    cf->addRow(fromMap);
    connect(fromMap, &QPushButton::clicked, this, [this] {
        double lat = fields.number("lat"), lon = fields.number("lon");
        // Both are passed by reference with the card's present values, and the fields are changed
        // only after a true result, so otherwise the old coordinates stay.
        if (!MapGetLatLng(lat, lon))
            return;
        fields.setValue("lat", db::Value(lat));
        fields.setValue("lon", db::Value(lon));
    });
    v->addWidget(centre);
    auto* links = new QFormLayout;
    fields.build(this, links,
                 {{.name = "CityId",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral(
                       "Город (для автоматической подстановки при\r\nприеме/публикации заказов на бирже):"),
                   .zeroIsNone = true},
                  {.name = "OrderSrcWEB",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Источник поступления WEB заказов:"),
                   .zeroIsNone = true}});
    auto* pickCity = new QPushButton(QStringLiteral("..."), this);
    auto* clearCity = new QPushButton(QStringLiteral("X"), this);
    auto* clearSrc = new QPushButton(QStringLiteral("X"), this);
    for (QPushButton* b : {pickCity, clearCity, clearSrc}) b->setFixedWidth(28);
    for (QPushButton* b : {clearCity, clearSrc}) b->setToolTip(QStringLiteral("Очистить поле."));
    connect(pickCity, &QPushButton::clicked, this, [this] {
        const std::int32_t city =
            OrdersHook().PickZembaCity(static_cast<std::int32_t>(fields.value("CityId").asInt()));
        // 0 means that no city was picked, so the present one stays; emptying the field is left to
        // the clear button, which stores a null.
        if (city != 0)
            fields.setValue("CityId", db::Value(city));
    });
    connect(clearCity, &QPushButton::clicked, this, [this] { fields.setValue("CityId", db::Value()); });
    connect(clearSrc, &QPushButton::clicked, this, [this] { fields.setValue("OrderSrcWEB", db::Value()); });
    v->addLayout(links);
    PutBeside(fields.control("CityId"), {pickCity, clearCity});
    PutBeside(fields.control("OrderSrcWEB"), {clearSrc});
    std::vector<std::pair<long long, QString>> sources;
    // The recordset is taken by reference, so this loop moves its position; first() makes it start
    // from the top wherever an earlier reader left it.
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        sources.emplace_back(src["UNIKEY"].asInt(), QString::fromStdString(src["SrcName"].asText()));
    fields.setChoices("OrderSrcWEB", sources);
    v->addWidget(OkCancelButtons(this));
}

void TAddGeoRegion::InitForm() {
    // Read before the choices are replaced and set again after, so that loading the list does not
    // lose the selection.
    const db::Value city = fields.value("CityId");
    std::vector<std::pair<long long, QString>> cities;
    // If the query fails, cities holds only the rows read so far, perhaps none, and that list is
    // still put into the field.
    DbLink().Guard(QStringLiteral("TAddGeoRegion.InitForm"), [&] {
        db::Call c("P_ZembaCity");
        c.set("@R", proc::P_ZembaCity::Cities);
        db::Recordset rs = DbLink().conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            cities.emplace_back(rs["CityId"].asInt(), QString::fromStdString(rs["CityName"].asText()));
    });
    fields.setChoices("CityId", cities);
    fields.setValue("CityId", city);
    openedName_ = fields.text("NameGeoRegion");
}

// An empty name refuses the card. A changed name on an existing region only warns, and the card is
// accepted all the same; a new region has no former name to compare.
bool TAddGeoRegion::canAccept() {
    const QString name = fields.text("NameGeoRegion");
    if (name.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введено наименование! \n\r"),
                            Ui::Error, Ui::Ok);
        return false;
    }
    if (!isNew && name != openedName_)
        UiService().message(
            this, QStringLiteral("Предупреждение"),
            QStringLiteral("Переименование может вызвать расхождение в понимании структуры!\n\r"
                           "Предупредите всех заинтересованных лиц о переименовании."),
            Ui::Warning, Ui::Ok);
    return true;
}

}  // namespace dorvik::desktop
