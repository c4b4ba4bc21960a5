// The order card's addresses: regions, zones, streets, coordinates, the map and the route.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/addresses.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/route_editor.h"
#include "desktop/phones/offers.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// One zone as the pickers need it. The region stays 0 when the reference table has no GeoRegion
// column.
struct ZoneRow {
    std::int32_t key = 0;
    QString name;
    std::int32_t region = 0;
};

// Rebuilds the list from the Zone reference at each call, so a caller that needs several look-ups
// should keep the result. The list is empty both when the reference cannot be opened and when it
// has no UniKey column; a missing name column only leaves the names blank.
std::vector<ZoneRow> Zones() {
    std::vector<ZoneRow> out;
    if (!Refs().refOpen("Zone"))
        return out;
    const db::Recordset& z = Refs().ref("Zone");
    const int k = z.columnIndex("UniKey"), n = z.columnIndex("NAMEZONE"), g = z.columnIndex("GeoRegion");
    if (k < 0)
        return out;
    for (std::size_t i = 0; i < z.recordCount(); ++i)
        out.push_back({z.row(i)[k].asInt32(), n >= 0 ? Q(z.row(i)[n].asText()) : QString(),
                       g >= 0 ? z.row(i)[g].asInt32() : 0});
    return out;
}

// A copy: callers look a zone up in a list made for the look-up alone.
std::optional<ZoneRow> FindZone(const std::vector<ZoneRow>& zones, std::int32_t key) {
    for (const ZoneRow& z : zones)
        if (z.key == key)
            return z;
    return std::nullopt;
}

// Searches GeoRegions first and then Region. A list that cannot be opened or lacks a column is
// passed over, and a key absent from the first list is still looked for in the second. The result
// is empty when neither has it.
QString RegionName(std::int32_t key) {
    for (const char* list : {"GeoRegions", "Region"}) {
        if (!Refs().refOpen(list))
            continue;
        const db::Recordset& r = Refs().ref(list);
        const int k = r.columnIndex("UNIKEY"), n = r.columnIndex("NameGeoRegion");
        if (k < 0 || n < 0)
            continue;
        for (std::size_t i = 0; i < r.recordCount(); ++i)
            if (r.row(i)[k].asInt() == key)
                return Q(r.row(i)[n].asText());
    }
    return {};
}

// Selects by key with the box's signals blocked, so a choice made by code does not run the
// handlers meant for the user's choice. Key 0 clears the selection, and so does a key the box does
// not hold, because findData then gives -1.
void SelectByData(QComboBox* box, std::int32_t key) {
    const QSignalBlocker b(box);
    box->setCurrentIndex(key == 0 ? -1 : box->findData(key));
}

// Refills a street box for one region and keeps what was typed in it. Region 0 switches the filter
// off, and a street whose region is null is offered for every region.
void FillStreets(QComboBox* box, const char* list, std::int32_t region) {
    const QSignalBlocker b(box);
    const QString text = box->currentText();
    box->clear();
    if (Refs().refOpen(list)) {
        const db::Recordset& s = Refs().ref(list);
        const int n = s.columnIndex("NAME_STREET"), k = s.columnIndex("UniKey"),
                  g = s.columnIndex("GeoRegion");
        QStringList seen;
        for (std::size_t i = 0; n >= 0 && i < s.recordCount(); ++i) {
            const auto& row = s.row(i);
            if (region != 0 && g >= 0 && !row[g].isNull() && row[g].asInt() != region)
                continue;
            const QString name = Q(row[n].asText());
            // Each name is offered once and carries the key of its first row: two rows of one name
            // with keys 5 and 9 give one item with key 5.
            if (seen.contains(name))
                continue;
            seen << name;
            box->addItem(name, k >= 0 ? row[k].asInt32() : 0);
        }
    }
    // Adding the first item to an empty combo box selects it and changes the edit text. The
    // selection is dropped first and the typed text put back after it; in the other order the text
    // would be lost.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}
}  // namespace

// ---- regions and zones ----

void TFormAddZakaz::FillZoneFromList(bool keep) {
    // Refills the start zones for geoFrom, which must be set before the call. When zoneFrom is not
    // in the new list, keep decides: true takes the first listed zone of geoFrom, or 0 if there is
    // none; false blanks the box but leaves zoneFrom as it was, for the caller to settle through
    // SelectZoneFrom.
    const QSignalBlocker b(zonefrom);
    zonefrom->clear();
    // The region narrows the list only while its panel is shown. In a single city the zone panel
    // must be shown as well; otherwise the filter drops to 0.
    std::int32_t filter = geoFrom;
    if (!panel(QStringLiteral("PanelRegionFrom"))->isVisibleTo(this) ||
        (!panel(QStringLiteral("PanelZoneFrom"))->isVisibleTo(this) && Server().IsSingleCity))
        filter = 0;
    // Even without a filter, a zone must belong to a region that RegionFrom offers, so that box
    // has to be filled first. With regions 3 and 5 in the box and filter 0, zones of 3 and 5 are
    // listed and a zone of region 7 is not.
    QList<int> regions;
    for (int i = 0; i < RegionFrom->count(); ++i) regions << RegionFrom->itemData(i).toInt();
    for (const ZoneRow& z : Zones())
        if ((filter == 0 || z.region == filter) && regions.contains(z.region))
            zonefrom->addItem(z.name, z.key);
    const int at = zonefrom->findData(zoneFrom);
    if (zoneFrom != 0 && at >= 0) {
        zonefrom->setCurrentIndex(at);
    } else if (keep) {
        zoneFrom = 0;
        zonefrom->setCurrentIndex(-1);
        for (const ZoneRow& z : Zones())
            if (z.region == geoFrom && zonefrom->findData(z.key) >= 0) {
                zoneFrom = z.key;
                zonefrom->setCurrentIndex(zonefrom->findData(z.key));
                break;
            }
    } else {
        zonefrom->setCurrentIndex(-1);
    }
}

// The destination's counterpart of FillZoneFromList, with two differences: zones are not checked
// against the region box, and a zoneTo that is not listed is always replaced by the first zone of
// geoTo, or by 0.
void TFormAddZakaz::RefreshZoneTo() {
    const QSignalBlocker b(ZoneTo);
    ZoneTo->clear();
    std::int32_t filter = geoTo;
    if (!panel(QStringLiteral("PanelRegionTo"))->isVisibleTo(this) ||
        (!panel(QStringLiteral("PanelZoneTo"))->isVisibleTo(this) && Server().IsSingleCity))
        filter = 0;
    for (const ZoneRow& z : Zones())
        if (filter == 0 || z.region == filter)
            ZoneTo->addItem(z.name, z.key);
    const int at = ZoneTo->findData(zoneTo);
    if (zoneTo != 0 && at >= 0) {
        ZoneTo->setCurrentIndex(at);
    } else {
        zoneTo = 0;
        ZoneTo->setCurrentIndex(-1);
        for (const ZoneRow& z : Zones())
            if (z.region == geoTo && ZoneTo->findData(z.key) >= 0) {
                zoneTo = z.key;
                ZoneTo->setCurrentIndex(ZoneTo->findData(z.key));
                break;
            }
    }
}

// Sets the box and the member but does not refill the zones or streets; callers do that next,
// since both lists are built from geoFrom. The member takes the key even when the box has no such
// region and shows nothing.
void TFormAddZakaz::SetGeoRegionFrom(std::int32_t k) {
    SelectByData(RegionFrom, k);
    geoFrom = k;
}

void TFormAddZakaz::SetGeoRegionTo(std::int32_t k) {
    SelectByData(RegionTo, k);
    geoTo = k;
}

// Accepts only a zone that is in the box at this moment; any other key becomes 0. The zone list
// must therefore be filled for the right region before this call.
void TFormAddZakaz::SelectZoneFrom(std::int32_t k) {
    const int at = k == 0 ? -1 : zonefrom->findData(k);
    SelectByData(zonefrom, at >= 0 ? k : 0);
    zoneFrom = at >= 0 ? k : 0;
    // In a single city with the zone panel shown, the region follows the chosen zone. The zone
    // list is not rebuilt here, so the selection just made stays.
    if (zoneFrom != 0 && panel(QStringLiteral("PanelZoneFrom"))->isVisibleTo(this) && Server().IsSingleCity)
        if (const std::optional<ZoneRow> z = FindZone(Zones(), zoneFrom))
            SetGeoRegionFrom(z->region);
    ShowRegionNames();
}

void TFormAddZakaz::SelectZoneTo(std::int32_t k) {
    const int at = k == 0 ? -1 : ZoneTo->findData(k);
    SelectByData(ZoneTo, at >= 0 ? k : 0);
    zoneTo = at >= 0 ? k : 0;
    if (zoneTo != 0 && panel(QStringLiteral("PanelZoneTo"))->isVisibleTo(this) && Server().IsSingleCity)
        if (const std::optional<ZoneRow> z = FindZone(Zones(), zoneTo))
            SetGeoRegionTo(z->region);
    ShowRegionNames();
}

// Fills both region boxes for a service and then restores the selections and the street lists. The
// start offers only regions linked to the service in LPSrcGeoLink. Zones are not refilled here,
// yet FillZoneFromList reads the items of RegionFrom, so it has to run after this method to see
// the new regions.
void TFormAddZakaz::FillGeoRegionList(std::int32_t service) {
    {
        const QSignalBlocker b(RegionFrom);
        const QSignalBlocker b2(RegionTo);
        RegionFrom->clear();
        RegionTo->clear();
        if (Refs().refOpen("LPSrcGeoLink")) {
            const db::Recordset& l = Refs().ref("LPSrcGeoLink");
            const int s = l.columnIndex("LPSrc"), g = l.columnIndex("GeoRegion"),
                      n = l.columnIndex("NameGeoRegion");
            for (std::size_t i = 0; s >= 0 && g >= 0 && i < l.recordCount(); ++i)
                if (l.row(i)[s].asInt() == service)
                    RegionFrom->addItem(n >= 0 ? Q(l.row(i)[n].asText()) : RegionName(l.row(i)[g].asInt32()),
                                        l.row(i)[g].asInt32());
        }
        // The order's present region stays on offer even when the service is not linked to it.
        // Without this item the box would go blank, and FillZoneFromList would leave out the
        // region's zones.
        if (geoFrom != 0 && RegionFrom->findData(geoFrom) < 0)
            RegionFrom->addItem(RegionName(geoFrom), geoFrom);
        // The destination list offers every region of the office.
        if (Refs().refOpen("GeoRegions")) {
            const db::Recordset& r = Refs().ref("GeoRegions");
            const int k = r.columnIndex("UNIKEY"), n = r.columnIndex("NameGeoRegion");
            for (std::size_t i = 0; k >= 0 && n >= 0 && i < r.recordCount(); ++i)
                RegionTo->addItem(Q(r.row(i)[n].asText()), r.row(i)[k].asInt32());
        }
    }
    // Clearing the boxes lost their selection, while geoFrom and geoTo still hold it; setting them
    // to their own values brings it back.
    SetGeoRegionFrom(geoFrom);
    SetGeoRegionTo(geoTo);
    FilterStreetsFrom();
    FilterStreetsTo();
}

void TFormAddZakaz::FilterStreetsFrom() {
    // In a single city the region is passed as 0, so streets of all regions are offered.
    FillStreets(STREETFROM, "Streets", Server().IsSingleCity ? 0 : geoFrom);
}
void TFormAddZakaz::FilterStreetsTo() {
    FillStreets(STREETTO, "Streets2", Server().IsSingleCity ? 0 : geoTo);
}

// Looks the typed street up with the present zone, region and street key, then applies the answer
// to the card in a fixed order: region, zone list, zone. With an empty text or no Streets
// reference the trip end stays as it is.
void TFormAddZakaz::StreetFromChosen(std::int32_t streetKey) {
    TripChanged();
    const QString text = STREETFROM->currentText();
    if (!text.isEmpty() && Refs().refOpen("Streets")) {
        TStreetLookupContext ctx;
        ctx.zonePanelVisible = panel(QStringLiteral("PanelZoneFrom"))->isVisibleTo(this);
        ctx.regionPanelVisible = panel(QStringLiteral("PanelRegionFrom"))->isVisibleTo(this);
        ctx.isSingleCity = Server().IsSingleCity;
        // The look-up asks the box itself which zones can be chosen, so its answer depends on how
        // the list was last filled.
        ctx.zoneInList = [this](std::int32_t z) { return zonefrom->findData(z) >= 0; };
        const TStreetLookupResult r = LookupStartStreet(Refs().ref("Streets"), text, streetKey,
                                                        TTripEnd{zoneFrom, geoFrom, streetFromKey}, ctx);
        // The region is cleared before the refill, because geoFrom of 0 lifts the filter and
        // brings in the zones of every region the start box offers. If the answer also names a
        // region, the next step narrows the list again.
        if (r.refillZones) {
            geoFrom = 0;
            SelectByData(RegionFrom, 0);
            FillZoneFromList(false);
        }
        if (r.end.geoRegion != geoFrom) {
            SetGeoRegionFrom(r.end.geoRegion);
            FillZoneFromList(false);
        }
        // Comes after the region steps, since SelectZoneFrom turns a zone that is not yet listed
        // into 0.
        if (r.end.zone != zoneFrom)
            SelectZoneFrom(r.end.zone);
        streetFromKey = r.end.streetKey;
    }
    ShowRegionNames();
    StoreMessageValues();
    SetModified();
}

void TFormAddZakaz::StreetToChanged() {
    TripChanged();
    // The old coordinates belong to the previous address. Code that has its own coordinates must
    // set them after this method, as TakeSavedRoute does.
    latTo = lonTo = 0;
    const QString text = STREETTO->currentText();
    if (!text.isEmpty() && Refs().refOpen("Streets2")) {
        TStreetLookupContext ctx;
        ctx.zonePanelVisible = panel(QStringLiteral("PanelZoneTo"))->isVisibleTo(this);
        ctx.regionPanelVisible = panel(QStringLiteral("PanelRegionTo"))->isVisibleTo(this);
        ctx.isSingleCity = Server().IsSingleCity;
        ctx.zoneInList = [this](std::int32_t z) { return ZoneTo->findData(z) >= 0; };
        const TStreetLookupResult r =
            LookupDestStreet(Refs().ref("Streets2"), text, TTripEnd{zoneTo, geoTo, 0}, ctx);
        if (r.refillZones) {
            geoTo = 0;
            SelectByData(RegionTo, 0);
            RefreshZoneTo();
        }
        if (r.end.geoRegion != geoTo) {
            SetGeoRegionTo(r.end.geoRegion);
            RefreshZoneTo();
        }
        if (r.end.zone != zoneTo)
            SelectZoneTo(r.end.zone);
    }
    ShowRegionNames();
    StoreMessageValues();
    SetModified();
}

// Finds the zone and coordinates of the start address from street and house. The look-up writes to
// local variables, and the card takes them only if a zone came back, so an unknown house leaves
// the earlier zone and coordinates in place. An empty street clears the coordinates.
void TFormAddZakaz::HouseFromExit() {
    if (STREETFROM->currentText().isEmpty()) {
        latFrom = lonFrom = 0;
        ShowCoordinates();
        return;
    }
    std::int32_t key = streetFromKey;
    double lat = 0, lon = 0;
    std::int32_t zone = 0;
    try {
        zone = GetZoneFromStreet(1, STREETFROM->currentText(), HOUSEFROM->text().trimmed(),
                                 Server().IsSingleCity ? 0 : geoFrom, key, lat, lon);
    } catch (const std::exception& e) {
        // After an exception zone is still 0, so the steps below change no address value and only
        // the connection is restored.
        DbLink().RestoreConnection(QString::fromUtf8(e.what()));
    }
    if (zone != 0) {
        streetFromKey = key;
        if (const std::optional<ZoneRow> z = FindZone(Zones(), zone)) {
            if (z->region != geoFrom) {
                SetGeoRegionFrom(z->region);
                FillZoneFromList(false);
            }
            SelectZoneFrom(zone);
        }
        // Coordinates are taken only as a pair; if either is 0 the card keeps those it had.
        if (lat != 0 && lon != 0) {
            latFrom = lat;
            lonFrom = lon;
            ShowCoordinates();
        }
    }
    ShowRegionNames();
    StoreMessageValues();
}

// Works as HouseFromExit does for the start, but also stops, clearing the coordinates, when the
// destination zone panel is shown outside a single city. The street key that the look-up returns
// is not kept.
void TFormAddZakaz::HouseToExit() {
    if (STREETTO->currentText().isEmpty() ||
        (panel(QStringLiteral("PanelZoneTo"))->isVisibleTo(this) && !Server().IsSingleCity)) {
        latTo = lonTo = 0;
        ShowCoordinates();
        return;
    }
    std::int32_t key = 0;
    double lat = 0, lon = 0;
    std::int32_t zone = 0;
    try {
        zone = GetZoneFromStreet(2, STREETTO->currentText(), HOUSETO->text(),
                                 Server().IsSingleCity ? 0 : geoTo, key, lat, lon);
    } catch (const std::exception& e) {
        DbLink().RestoreConnection(QString::fromUtf8(e.what()));
    }
    if (zone != 0) {
        if (const std::optional<ZoneRow> z = FindZone(Zones(), zone)) {
            if (z->region != geoTo) {
                SetGeoRegionTo(z->region);
                RefreshZoneTo();
            }
            SelectZoneTo(zone);
        }
        if (lat != 0 && lon != 0) {
            latTo = lat;
            lonTo = lon;
            ShowCoordinates();
        }
    }
    ShowRegionNames();
    StoreMessageValues();
}

static QString RegionText(std::int32_t zone, std::int32_t region, bool withZone) {
    if (!Refs().refOpen("Zone") || !Refs().refOpen("GeoRegions"))
        return {};
    return GeoRegionText(Refs().ref("Zone"), Refs().ref("GeoRegions"), zone, region, withZone);
}

QString TFormAddZakaz::RegionNameFrom(bool withZone) const {
    return RegionText(zoneFrom, geoFrom, withZone);
}
QString TFormAddZakaz::RegionNameTo(bool withZone) const {
    return RegionText(zoneTo, geoTo, withZone);
}

void TFormAddZakaz::ShowRegionNames() {
    GeoRegionFrom->setText(RegionNameFrom(true));
    GeoRegionTo->setText(RegionNameTo(true));
}

// An end counts as located when either coordinate differs from 0. A start without coordinates
// turns its labels and the map button red; a destination without them only has its labels emptied.
// Values show six decimals, so 55.75 reads 55.750000.
void TFormAddZakaz::ShowCoordinates() {
    const QString colour = latFrom != 0 || lonFrom != 0 ? QString() : QStringLiteral("color: red;");
    if (latFrom != 0 || lonFrom != 0) {
        LabelLatFrom->setText(QString::number(latFrom, 'f', 6));
        LabelLonFrom->setText(QString::number(lonFrom, 'f', 6));
    } else {
        LabelLatFrom->clear();
        LabelLonFrom->clear();
    }
    for (QWidget* w : {static_cast<QWidget*>(LabelLatFrom), static_cast<QWidget*>(LabelLonFrom),
                       static_cast<QWidget*>(LabelLatStr), static_cast<QWidget*>(LabelLonStr),
                       static_cast<QWidget*>(ButtonMapShowPopup)})
        w->setStyleSheet(colour);
    if (latTo != 0 || lonTo != 0) {
        LabelLatTo->setText(QString::number(latTo, 'f', 6));
        LabelLonTo->setText(QString::number(lonTo, 'f', 6));
    } else {
        LabelLatTo->clear();
        LabelLonTo->clear();
    }
}

// Prices the trip from the zones and the street texts now in the card, with the base price and
// addition of the current rate. All four references must open; otherwise the result is a default
// Currency.
db::Currency TFormAddZakaz::ZonePrice() const {
    if (!Refs().refOpen("Zone") || !Refs().refOpen("ZoneRange") || !Refs().refOpen("Streets") ||
        !Refs().refOpen("Streets2"))
        return {};
    TZonePriceInputs in;
    in.zones = &Refs().ref("Zone");
    in.zoneRange = &Refs().ref("ZoneRange");
    in.streetsFrom = &Refs().ref("Streets");
    in.streetsTo = &Refs().ref("Streets2");
    in.zoneFrom = zoneFrom;
    in.zoneTo = zoneTo;
    in.streetFrom = STREETFROM->currentText();
    in.streetTo = STREETTO->currentText();
    in.base_price = model_.rate().base_price;
    in.base_sum_add = model_.rate().base_sum_add;
    // The full name is needed: inside the class, plain ZonePrice would mean this method and not
    // the free function.
    return dorvik::desktop::ZonePrice(in);
}

// ---- the map ----

QString TFormAddZakaz::CityFrom() const {
    // In a single city the map gets the city from the local settings; otherwise it gets the region
    // name without the zone.
    return Server().IsSingleCity ? Local().MapCity : RegionNameFrom(false);
}
QString TFormAddZakaz::CityTo() const {
    return Server().IsSingleCity ? Local().MapCity : RegionNameTo(false);
}

// Gives the trip length from the map. A route that has both a start (type 1) and an end (type 6)
// is measured through its points; otherwise the two addresses of the card are used. The result is
// 0 when the map is not active or there is neither such a route nor a destination street.
double TFormAddZakaz::GetRouteKm() {
    if (!MapActive())
        return 0;
    const QString cityFrom = CityFrom(), cityTo = CityTo();
    bool hasStart = false, hasEnd = false;
    if (route)
        for (int i = 1; i <= route->count; ++i) {
            hasStart = hasStart || route->points[i].TrackType == 1;
            hasEnd = hasEnd || route->points[i].TrackType == 6;
        }
    // Swaps a street for its alternative name when the setting asks for it. The look-up is made
    // only for the street key; its zone and coordinates are dropped. A street without a key or an
    // alternative keeps its own name.
    auto altName = [&](const QString& street, const QString& house, std::int32_t region) {
        if (!Local().MapUseAlternativeStreetName)
            return street;
        std::int32_t key = 0;
        double la = 0, lo = 0;
        GetZoneFromStreet(2, street, house, Server().IsSingleCity ? 0 : region, key, la, lo);
        const QString alt = key ? GetStreetAlternativeName(key) : QString();
        return alt.isEmpty() ? street : alt;
    };
    if (route && hasStart && hasEnd) {
        // The points of types 1 to 4 and 6 that have a street, each under the name the map knows.
        std::vector<TComplexTrack> points;
        // Each point is a copy, so the names and houses altered for the map do not get into the
        // route itself.
        for (TComplexTrack p : route->Points()) {
            if (p.Street.isEmpty() || p.TrackType < 1 || p.TrackType == 5 || p.TrackType > 6)
                continue;
            // A point carries its zone but its region has to be found from it; with an unknown
            // zone the region stays 0.
            std::int32_t region = 0;
            for (const ZoneRow& z : Zones())
                if (z.key == p.Zone)
                    region = z.region;
            p.Street = QString(altName(p.Street, p.House, region)).remove(QLatin1Char('"'));
            p.House.remove(QLatin1Char('"'));
            points.push_back(p);
        }
        if (Local().MapType == 3)
            return MapGetKmComplex(RouteGetKmCommand(points, cityFrom, cityTo), cityFrom, cityTo);
        std::vector<MapRouteStop> stops = RouteStops(points, cityFrom, cityTo);
        // The text is built from the last stop to the first: stops A, B, C go in as C, B, A.
        std::reverse(stops.begin(), stops.end());
        return MapGetKmComplex(BuildRouteText(stops), cityFrom, cityTo);
    }
    if (!STREETTO->currentText().trimmed().isEmpty()) {
        // The start's key is already in streetFromKey, so its alternative name is read directly.
        // The destination has no stored key and goes through altName, which looks it up.
        QString from = STREETFROM->currentText();
        if (Local().MapUseAlternativeStreetName) {
            const QString alt = GetStreetAlternativeName(streetFromKey);
            if (!alt.isEmpty())
                from = alt;
        }
        const QString to = altName(STREETTO->currentText(), HOUSETO->text(), geoTo);
        return MapGetKm(from, to, ExtractHouseNumber(HOUSEFROM->text()), ExtractHouseNumber(HOUSETO->text()),
                        cityFrom, cityTo, latFrom, lonFrom, latTo, lonTo);
    }
    return 0;
}

// ---- the route ----

namespace {
// Compares two routes point by point, in order. Only the fields named here count as a change, so a
// new field that should make the card update must be added. Exact comparison of coordinates suits
// its use, where one list is an earlier copy of the other.
bool SameRoute(const std::vector<TComplexTrack>& a, const std::vector<TComplexTrack>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TComplexTrack& x = a[i];
        const TComplexTrack& y = b[i];
        if (x.Street != y.Street || x.House != y.House || x.TrackType != y.TrackType || x.Price != y.Price ||
            x.MStreetbegin != y.MStreetbegin || x.MStreetEnd != y.MStreetEnd || x.Zone != y.Zone ||
            x.lat != y.lat || x.lon != y.lon)
            return false;
    }
    return true;
}

// Replaces only the address part of a point. Type, price and the MStreet fields stay, so a caller
// that moves a priced point has to call PointPrice itself.
void SetPoint(TComplexTrack& p, const QString& street, const QString& house, std::int32_t zone, double lat,
              double lon) {
    p.Street = street;
    p.House = house;
    p.Zone = zone;
    p.lat = lat;
    p.lon = lon;
}
}  // namespace

void TFormAddZakaz::TakeSavedRoute(TFrameRoutesByPhone& routes) {
    if (model_.isReadOnly() || routes.model->rowCount() == 0)
        return;
    auto text = [&routes](const char* field) {
        return QString::fromStdString(routes.currentValue(field).asText());
    };
    // The earlier value is put back afterwards, so a call made while the card is already loading
    // leaves the flag raised.
    const bool was = loading;
    loading = true;
    SetGeoRegionFrom(routes.currentValue("GeoRegionFrom").asInt32());
    FillZoneFromList(false);
    FilterStreetsFrom();
    STREETFROM->setEditText(text("StreetFrom"));
    HOUSEFROM->setText(text("HouseFrom"));
    SetGeoRegionTo(routes.currentValue("GeoRegionTo").asInt32());
    RefreshZoneTo();
    FilterStreetsTo();
    STREETTO->setEditText(text("StreetTo"));
    HOUSETO->setText(text("HouseTo"));
    loading = was;
    // The zones follow the streets as if typed; the saved coordinates are the route's own.
    StreetFromChosen(0);
    StreetToChanged();
    // Must follow StreetToChanged, which sets the destination coordinates to 0, and come before
    // SyncRouteEnds, which copies the coordinates into the route points.
    latFrom = routes.currentValue("LatFrom").asDouble();
    lonFrom = routes.currentValue("LonFrom").asDouble();
    latTo = routes.currentValue("LatTo").asDouble();
    lonTo = routes.currentValue("LonTo").asDouble();
    ShowCoordinates();
    SyncRouteEnds(false);
    SetModified();
}

// Carries the card's two addresses into the route's start and end points and redraws the grid.
// With opening true it only refreshes start points that exist: it adds no point and leaves the end
// alone.
void TFormAddZakaz::SyncRouteEnds(bool opening) {
    if (!route)
        return;
    // A route of fewer than two points is cleared and built again from the card, as is the route
    // of a new order whose rate has other services.
    if (route->CountPoints() < 2 || (model_.isNew() && model_.rate().OtherServiceCount > 0))
        route->ClearRoute();
    // An empty drawn route holds one blank point: it counts as none.
    auto realCount = [&] {
        int n = 0;
        for (int i = 1; i <= route->count; ++i)
            if (route->points[i].inUse &&
                (route->points[i].TrackType != 0 || !route->points[i].Street.isEmpty()))
                ++n;
        return n;
    };
    if (realCount() == 0)
        route->ClearRoute();
    const QString from = STREETFROM->currentText(), to = STREETTO->currentText();
    if (!from.isEmpty()) {
        if (opening || route->count > 0) {
            for (int i = 1; i <= route->count; ++i) {
                TComplexTrack& p = route->points[i];
                if (p.inUse && p.TrackType == 1)
                    SetPoint(p, from, HOUSEFROM->text(), zoneFrom, latFrom, lonFrom);
            }
        } else {
            // Points are numbered from 1, so the first one goes into slot 1 and count becomes 1.
            TComplexTrack& p = route->points[1];
            p = TComplexTrack{};
            p.inUse = true;
            p.TrackType = 1;
            SetPoint(p, from, HOUSEFROM->text(), zoneFrom, latFrom, lonFrom);
            route->count = 1;
        }
    }
    // An end is added only behind an existing point: a card with a destination but no start street
    // leaves an empty route empty.
    if (!to.isEmpty() && !opening && route->count > 0) {
        bool found = false;
        for (int i = 1; i <= route->count; ++i) {
            TComplexTrack& p = route->points[i];
            if (p.inUse && p.TrackType == 6) {
                found = true;
                // Only an end that moves to another address is priced again: a stored route
                // keeps no zones, so an end that only gets its zone back keeps its price.
                const bool moved = p.Street != to || p.House != HOUSETO->text();
                // Overwrites the street and house that moved was worked out from, so the
                // comparison has to stay above it.
                SetPoint(p, to, HOUSETO->text(), zoneTo, latTo, lonTo);
                if (moved)
                    route->PointPrice(i);
            }
        }
        // A route already at MaxPoints without an end gets none. Otherwise the end goes into the
        // next slot: with only the start present, count goes from 1 to 2 and the end is point 2.
        if (!found && route->count < TFrameComplexTrack::MaxPoints) {
            TComplexTrack& p = route->points[++route->count];
            p = TComplexTrack{};
            p.inUse = true;
            p.TrackType = 6;
            SetPoint(p, to, HOUSETO->text(), zoneTo, latTo, lonTo);
            p.MStreetbegin = from;
            p.MStreetEnd = to;
            route->ComplexTrackGrid->setRowCount(route->count);
            route->PointPrice(route->count);
        }
    }
    route->ComplexTrackGrid->setRowCount(0);
    route->ShowRoute();
}

// Has two roles. With the focus in the route grid it applies the route to the card and moves on to
// the price. Otherwise it brings the route up to date, lends the route frame to a dialog, and
// applies the result if it was accepted and changed.
void TFormAddZakaz::ComplexTrackExecute() {
    if (!route)
        return;
    if (route->ComplexTrackGrid->hasFocus()) {
        ApplyRouteToCard();
        PRICE->setFocus();
        return;
    }
    SyncRouteEnds(false);
    setTabShown(TabSheetComplexTrack, true);
    PCOther->setCurrentWidget(TabSheetComplexTrack);
    TFormClear host(this);
    host.setWindowTitle(QStringLiteral("Ввод сложного маршрута и доп. услуг"));
    host.resize(1000, host.height());
    // With both settings off, pressing Enter while typing in the grid does not press OK and close
    // the dialog.
    host.OK->setDefault(false);
    host.OK->setAutoDefault(false);
    route->viewOnly = false;
    route->host = &host;
    host.dock(route);
    route->ComplexTrackGrid->setFocus();
    // Taken after SyncRouteEnds, so what that call changed is not mistaken for the user's own
    // edit.
    const std::vector<TComplexTrack> before = route->Points();
    const int r = UiService().exec(host);
    // A route the dialog left as it was changes nothing in the card, its price included.
    if (r == QDialog::Accepted && !SameRoute(before, route->Points())) {
        ApplyRouteToCard();
        if (panel(QStringLiteral("PanelPrice"))->isVisibleTo(this))
            PRICE->setFocus();
        if (Local().MapRecalcCloseComplex && Local().MapType > 0)
            action(QStringLiteral("MapGetRoute"))->trigger();
    }
    route->viewOnly = true;
    // The dialog is a local object, so the pointer to it is cleared and the frame goes back to its
    // tab before the method ends. A frame still parented to the dialog would be destroyed with it.
    route->host = nullptr;
    route->setParent(TabSheetComplexTrack);
    // The cast relies on the tab having a QVBoxLayout; another kind of layout there would make
    // this call undefined.
    static_cast<QVBoxLayout*>(TabSheetComplexTrack->layout())->insertWidget(0, route, 1);
    // Changing the parent hides a widget in Qt, so the frame has to be shown again.
    route->show();
    route->ComplexTrackGrid->setRowCount(0);
    route->ShowRoute();
}

// Copies the route's start and end into the card, then prices the order again. Missing point types
// and coordinates are filled in on the way and stay in the route, since the loop works on
// references.
void TFormAddZakaz::ApplyRouteToCard() {
    if (!route)
        return;
    const std::vector<ZoneRow> zones = Zones();
    auto regionOf = [&](std::int32_t zone) {
        const std::optional<ZoneRow> z = FindZone(zones, zone);
        return z ? z->region : 0;
    };
    loading = true;
    // The first point supplies the start address whatever its type; a point of type 1 found by the
    // loop below then overrides it.
    if (route->count >= 1 && !route->points[1].Street.isEmpty()) {
        STREETFROM->setEditText(route->points[1].Street);
        HOUSEFROM->setText(route->points[1].House);
    }
    // Runs from last to first, so if several points share type 1 or type 6, the one with the
    // lowest number is written last and wins.
    for (int i = route->count; i >= 1; --i) {
        TComplexTrack& p = route->points[i];
        if (!p.inUse)
            continue;
        // Untyped points get a type from their position: in a route of three, point 1 becomes 1,
        // point 2 becomes 2 and point 3 becomes 6. A single point becomes the start, because that
        // test comes first.
        if (p.TrackType == 0)
            p.TrackType = i == 1 ? 1 : (i == route->count ? 6 : 2);
        // Done before the copy into the card, so that latFrom or latTo receives the coordinates
        // found here. The returned zone only tells whether the address was found; the point keeps
        // its own zone.
        if (Local().HowGetZoneByHouse == 2 && p.TrackType != 5 && !p.Street.isEmpty() && p.lat == 0) {
            std::int32_t key = 0;
            double la = 0, lo = 0;
            if (GetZoneFromStreet(2, p.Street, p.House, 0, key, la, lo) != 0) {
                p.lat = la;
                p.lon = lo;
            }
        }
        if (p.TrackType == 1) {
            // Region, zones and streets are refilled before the street and zone are set, because
            // SelectZoneFrom accepts only a listed zone.
            SetGeoRegionFrom(regionOf(p.Zone));
            FillZoneFromList(false);
            FilterStreetsFrom();
            STREETFROM->setEditText(p.Street);
            SelectZoneFrom(p.Zone);
            HOUSEFROM->setText(p.House);
            latFrom = p.lat;
            lonFrom = p.lon;
        } else if (p.TrackType == 6) {
            SetGeoRegionTo(regionOf(p.Zone));
            RefreshZoneTo();
            FilterStreetsTo();
            STREETTO->setEditText(p.Street);
            SelectZoneTo(p.Zone);
            HOUSETO->setText(p.House);
            latTo = p.lat;
            lonTo = p.lon;
        }
    }
    loading = false;
    // The map distance is used only with base price type 0 and a price of zero, so an order that
    // has a price keeps its kilometre fields. A distance of 0 also leaves them alone.
    if (Local().CalcBasePriceType == 0 && price().units == 0) {
        const double km = GetRouteKm();
        if (km > 0) {
            TabHourPay->KmBeginHourPay->setValue(0);
            TabHourPay->KmEndHourPay->setValue(km);
            CalculatePrice(true);
        }
    }
    CalculatePrice(false);
    ShowCoordinates();
    ShowRegionNames();
    SetModified();
}

}  // namespace dorvik::desktop
