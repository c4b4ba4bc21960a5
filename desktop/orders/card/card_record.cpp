// Filling the order card from a new order's arguments or an order's row, and reading what
// the operator left in it back into the order record the write road saves.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>

#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/route_editor.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// An absent date becomes an empty text, so its label is blank.
QString DateText(const std::optional<db::DateTime>& d) {
    return d ? FormatDateTime(*d, QStringLiteral("dd.mm.yyyy hh:nn:ss")) : QString();
}

// An absent date becomes a null value, the form in which SetDateAndTime is handed "no date" here.
db::Value Optional(const std::optional<db::DateTime>& d) {
    return d ? db::Value(*d) : db::Value();
}
}  // namespace

void TFormAddZakaz::FillExitTypes() {
    // Signals are blocked so that clearing and refilling the list does not look like a choice made
    // by the operator. Each item carries its key as data, which SetExitType searches for and
    // ReadToRecord reads back.
    const QSignalBlocker b(ZakazExitType1);
    ZakazExitType1->clear();
    if (!Refs().refOpen("QZakazExitType"))
        return;
    const db::Recordset& t = Refs().ref("QZakazExitType");
    const int k = t.columnIndex("UniKey"), n = t.columnIndex("ZakazExitName");
    for (std::size_t i = 0; k >= 0 && n >= 0 && i < t.recordCount(); ++i)
        ZakazExitType1->addItem(Q(t.row(i)[n].asText()), t.row(i)[k].asInt32());
}

void TFormAddZakaz::SetExitType(std::int32_t key) {
    const QSignalBlocker b(ZakazExitType1);
    // Key 0 means no exit type and selects nothing. findData() also returns -1 for a key that is
    // not in the list, so FillExitTypes has to run before this.
    ZakazExitType1->setCurrentIndex(key == 0 ? -1 : ZakazExitType1->findData(key));
}

void TFormAddZakaz::SetPhoneText(const QString& number) {
    QString mask, display;
    FormatPhone(number, mask, display);
    // The mask is worked out from the number itself and set before the text, so that the digits
    // are laid out by the mask that fits them.
    CLIENTTEL->SetEditMask(mask);
    CLIENTTEL->SetText(number);
}

// The addresses the opener gave a new order.
void TFormAddZakaz::TakeAddress(const TAddressRecord& a) {
    STREETFROM->setEditText(a.StreetFrom);
    streetFromKey = a.StreetFromKey;
    HOUSEFROM->setText(a.HouseFrom);
    STREETTO->setEditText(a.StreetTo);
    HOUSETO->setText(a.HouseTo);
    // The region is set before the zone and street lists are refilled, as these are called right
    // after each change of region throughout this code.
    SetGeoRegionFrom(a.GeoRegionFrom);
    FillZoneFromList(false);
    FilterStreetsFrom();
    SetGeoRegionTo(a.GeoRegionTo);
    RefreshZoneTo();
    FilterStreetsTo();
    PLACE->setText(a.Comment);
    latFrom = a.LatFrom;
    lonFrom = a.LonFrom;
    latTo = a.LatTo;
    lonTo = a.LonTo;
    isPredv->setChecked(a.isPredv);
    // For an order that is not for a set time the date and time OpenNew put in, the current ones,
    // stay.
    if (a.isPredv)
        SetDateAndTime(Predv_Date, Predv_Time, db::Value(a.PredvDateTime));
}

// A new order starts in the region of its taxi service, where the ends have none yet.
void TFormAddZakaz::TakeServiceRegion() {
    // Called after TakeAddress and LoadRate: it fills only regions that are still 0, and the
    // destination also depends on a setting of the loaded tariff. Run earlier, it would see
    // neither.
    if (Refs().refOpen("LPSrcGeoLink")) {
        const db::Recordset& l = Refs().ref("LPSrcGeoLink");
        const int s = l.columnIndex("LPSrc"), g = l.columnIndex("GeoRegion");
        for (std::size_t i = 0; s >= 0 && g >= 0 && i < l.recordCount(); ++i) {
            if (l.row(i)[s].asInt() != lpSrc)
                continue;
            const std::int32_t region = l.row(i)[g].asInt32();
            // A region that came with the opener's address is kept; the service's region only
            // replaces 0.
            if (geoFrom == 0) {
                SetGeoRegionFrom(region);
                FillZoneFromList(false);
                FilterStreetsFrom();
            }
            // The destination is filled only when the tariff has isSetGeoTo; otherwise it stays
            // without a region.
            if (geoTo == 0 && model_.rate().isSetGeoTo) {
                SetGeoRegionTo(region);
                FilterStreetsTo();
            }
            // The first row for the service decides, and later rows for it are not looked at.
            break;
        }
    }
}

// Fills the card in two stages. With loading set it puts in the defaults, the lists and the
// opener's address; with loading off it runs the phone, tariff, region and price steps, which
// build on the first stage. Saving later starts from an empty record, so nothing of an earlier
// order is carried over.
void TFormAddZakaz::OpenNew(const TPhoneRecord& caller, const QString& text, int type, std::int32_t pinKey,
                            std::int32_t contractKey, std::int32_t source, std::int32_t service,
                            std::int32_t rateKey, const TAddressRecord* address, db::Currency startPrice,
                            const std::vector<TCarRequirement>* wanted) {
    loading = true;
    ApplyWindowSettings();
    setWindowTitle(QStringLiteral("Новый заказ"));
    ZakazPlaceName->setText(QStringLiteral("Новый заказ"));
    model_.StartNew(pinKey, contractKey);
    OTHER->setPlainText(text);
    phone = caller;
    // Zeroed before any address is taken, since TakeServiceRegion reads a region of 0 as one
    // nobody has set.
    zoneFrom = zoneTo = geoFrom = geoTo = 0;
    Predv_Date->setDate(QDate::currentDate());
    Predv_Time->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    requirements.clear();
    if (wanted)
        for (TCarRequirement r : *wanted) {
            // The loop works on copies, so the opener's list is untouched; LinkKey is cleared in
            // the copy and the rest of the requirement is kept.
            r.LinkKey = 0;
            requirements.push_back(r);
        }
    FillExitTypes();
    orderSrc = source;
    OrderSrcName->setText(GetOrderSrcName(source));
    // A service named by the opener wins; 0 falls back to the one tied to the order source. The
    // tariff and region lists below are filled for lpSrc, so it has to be settled first.
    lpSrc = service != 0 ? service : GetOrderSrcLPSrc(source);
    LPSrcName->setText(GetTaxiServiceName(lpSrc));
    FillRateList(lpSrc);
    FillGeoRegionList(lpSrc);
    FillZoneFromList(false);
    RefreshZoneTo();
    latFrom = lonFrom = latTo = lonTo = 0;
    // Comes after the lists are filled for the service and after the coordinates are zeroed,
    // because it overwrites both the zero coordinates and the empty regions.
    if (address)
        TakeAddress(*address);
    if (model_.contract() > 0)
        LoadLegalPerson();
    OK->hide();
    PREDV_MIN->setValue(20);
    vip = 0;
    orderType = 1;
    RefreshCarTypelist();
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    DateIn->setText(today);
    LastUpdate->setText(today);
    TabOper->ClearingPrice->setText(QStringLiteral("0"));
    // A new order has no stored price or event times, so the values remembered from loading are
    // emptied instead of keeping what the members held.
    priceAtLoad = {};
    for (db::DateTime& d : eventsAtLoad) d = {};
    exitTypeAtLoad = Server().ZakazExitTypeDef;
    SetExitType(Server().ZakazExitTypeDef);
    isAutoFineEnabled->setChecked(true);
    SetModuleType(type);
    SetPhoneText(phone.Phone);
    // Loading ends here on purpose: the steps below run as ordinary changes to a card whose
    // widgets are already filled.
    loading = false;
    ClientTelChanged();
    LoadRate(rateKey);
    TakeServiceRegion();
    ShowRegionNames();
    // A start price of 350 sets priceGiven, and AutoPrice then leaves it alone until the trip
    // changes. With 0 the tariff's default price is shown if it is above zero, but priceGiven
    // stays false, so AutoPrice may still replace it.
    priceGiven = startPrice.units != 0;
    if (priceGiven)
        setPrice(startPrice);
    else if (model_.rate().DefaultPrice.units > 0)
        setPrice(model_.rate().DefaultPrice);
    ShowCard(0, {}, {}, 0);
    ShowCoordinates();
    // Reset last, so that the filling above does not count as the operator's edit.
    modified = 0;
}

// Fills the card from a stored row with loading set nearly to the end. The order of steps matters:
// the source settles lpSrc before the tariff and region lists are built from it, and the phone key
// is in place before the client is shown.
void TFormAddZakaz::OpenExisting(const TZakazRecord& rec, bool readOnly) {
    loading = true;
    // The whole row is kept, because ReadToRecord starts from it: fields the card does not show go
    // back to the save unchanged.
    loaded = rec;
    setWindowTitle(QStringLiteral("Заказ") + QStringLiteral(" (") + QString::number(rec.UniKey) +
                   QLatin1Char(')'));
    ApplyWindowSettings();
    model_.Load(rec, readOnly);
    phone.PhoneKey = 0;
    FillExitTypes();
    LoadSource(rec);
    ZakazPlaceName->setText(rec.PLACE_NAME);
    if (model_.contract() > 0)
        LoadLegalPerson();
    // The client tab in front follows the contract: the organisation for an order under one, the
    // VIP client otherwise.
    PC_Clients->setCurrentWidget(model_.contract() != 0 ? static_cast<QWidget*>(TabOrg) : TabVIP);
    exitTypeAtLoad = rec.OtkazClienta;
    SetExitType(rec.OtkazClienta);
    vip = rec.vip;
    LoadAddresses(rec);
    SetDateAndTime(Predv_Date, Predv_Time, Optional(rec.PREDV_DATETIME));
    setPrice(rec.PRICE);
    // The stored price is remembered beside the widget, which the operator can change.
    priceAtLoad = rec.PRICE;
    TabOper->ClearingPrice->setText(QString::number(rec.ClearingPrice.ToDouble()));
    TIMETOCLIENT->setValue(rec.TIMETOCLIENT);
    PREDV_MIN->setValue(rec.PREDV_MIN);
    LoadTexts(rec);
    LoadEvents(rec);
    DateIn->setText(DateText(rec.DateIn));
    LastUpdate->setText(DateText(rec.LASTUPDATE));
    orderType = rec.ZAKAZ_TYPE;
    RefreshCarTypelist();
    LoadHourPay(rec);
    isComplexEnabled->setChecked(rec.isComplexEnabled);
    BORT->setText(rec.GOV_NUMBER);
    DriverFIO->setText(rec.DriverFIO);
    GetAddSum->setValue(rec.GetAddSum.ToDouble());
    isPredv->setChecked(rec.isPredv);
    isAutoFineEnabled->setChecked(rec.isAutoFineEnabled);
    PriceFull->setValue(rec.PriceFull.ToDouble());
    LoadRate(rec.Rate);
    isClearing->setChecked(rec.isClearing);
    TabOper->DebtLabel->setText(QString::number(rec.Debt.ToDouble()));
    {
        // The blocker silences the toggle while the box is set. setChecked() does not emit
        // clicked() either, so the signal is emitted by hand below, once, after the right page is
        // in front, to let its handlers follow the stored state.
        const QSignalBlocker b(TabHourPay->hourpay);
        TabHourPay->hourpay->setChecked(rec.hourpay);
    }
    PCOther->setCurrentWidget(rec.hourpay ? static_cast<QWidget*>(TabHourPay) : TabHistory);
    emit TabHourPay->hourpay->clicked(rec.hourpay);
    isTaximeter->setChecked(rec.isTaximeter);
    phone.PhoneKey = rec.PhoneKey;
    phone.Phone = rec.CLIENTTEL;
    SetPhoneText(rec.CLIENTTEL);
    isDiscount->setChecked(rec.isDiscount);
    SetModuleType(rec.ModuleType);
    PreCalculatedPrice->setValue(rec.PreCalculatedPrice.ToDouble());
    // The client's details are shown with loading off, as OpenNew also does for its last steps.
    loading = false;
    ShowLoadedClient(rec);
    ShowCoordinates();
    fines = rec.fines;
    services = rec.services;
    requirements = rec.requirements;
    modified = 0;
}

// Where the order came from and the taxi service that takes it, with its tariffs.
void TFormAddZakaz::LoadSource(const TZakazRecord& rec) {
    orderSrc = rec.OrderSrc;
    OrderSrcName->setText(GetOrderSrcName(rec.OrderSrc));
    // lpSrc must be set before FillRateList here, and before LoadAddresses, which builds the
    // region list from it.
    lpSrc = rec.LPSrc;
    LPSrcName->setText(GetTaxiServiceName(lpSrc));
    FillRateList(lpSrc);
}

// The texts are shown as stored: no letter is changed.
void TFormAddZakaz::LoadTexts(const TZakazRecord& rec) {
    PLACE->setText(rec.PLACE);
    HOUSEFROM->setText(rec.HOUSEFROM);
    HOUSETO->setText(rec.HOUSETO);
    OTHER->setPlainText(rec.OTHER);
    // The number is shown as plain text; ReadToRecord turns it back with toInt(), so an emptied
    // field is read as 0.
    TAXINUM->setText(QString::number(rec.TAXINUM));
}

// The caller's standing, his phone's discount and the client card of a stored order.
void TFormAddZakaz::ShowLoadedClient(const TZakazRecord& rec) {
    // Relies on phone.PhoneKey already holding the order's key, which OpenExisting sets before
    // calling this.
    ShowPhoneInfo();
    LoadPhoneDiscount(phone.PhoneKey);
    // Card 0 means no client card: the tab is shown empty and CardSum is not written.
    if (rec.Card == 0) {
        ShowCard(0, {}, {}, 0);
    } else {
        ShowCard(rec.Card, rec.CardNumber, rec.ActiveBalance, rec.Discount);
        TabSheetCard->CardSum->setText(QString::number(rec.CardSum.ToDouble()));
    }
}

void TFormAddZakaz::LoadAddresses(const TZakazRecord& rec) {
    // The keys are copied first, then the lists are built from region to zone to streets, since
    // each narrower list is refreshed after the wider choice is made.
    streetFromKey = rec.StreetFromKey;
    zoneFrom = rec.ZONEFROM;
    geoFrom = rec.GeoFrom;
    zoneTo = rec.ZONETO;
    geoTo = rec.GeoTo;
    FillGeoRegionList(lpSrc);
    SetGeoRegionFrom(geoFrom);
    FillZoneFromList(false);
    FilterStreetsFrom();
    SetGeoRegionTo(geoTo);
    RefreshZoneTo();
    FilterStreetsTo();
    // The stored street names are written after the street lists are filtered, so the text from
    // the row is the last one put in the boxes.
    STREETFROM->setEditText(rec.STREETFROM);
    STREETTO->setEditText(rec.STREETTO);
    ShowRegionNames();
    latFrom = rec.LatFrom;
    lonFrom = rec.LonFrom;
    latTo = rec.LatTo;
    lonTo = rec.LonTo;
}

void TFormAddZakaz::LoadEvents(const TZakazRecord& rec) {
    SetDateAndTime(TabSheetDates->DateBegin, TabSheetDates->TimeBegin, Optional(rec.DateBegin));
    SetDateAndTime(TabSheetDates->DateTaxiWait, TabSheetDates->TimeTaxiWait, Optional(rec.DateTaxiWait));
    SetDateAndTime(TabSheetDates->DateTaxiGo, TabSheetDates->TimeTaxiGo, Optional(rec.DateTaxiGo));
    // The three times as loaded, in the order accepted, arrived, passenger aboard; an absent one
    // is kept as an empty DateTime.
    eventsAtLoad[0] = rec.DateBegin.value_or(db::DateTime{});
    eventsAtLoad[1] = rec.DateTaxiWait.value_or(db::DateTime{});
    eventsAtLoad[2] = rec.DateTaxiGo.value_or(db::DateTime{});
}

void TFormAddZakaz::LoadHourPay(const TZakazRecord& rec) {
    SetDateAndTime(TabHourPay->DateBeginHourPay, TabHourPay->TimeBeginHourPay,
                   Optional(rec.DateBeginHourPay));
    SetDateAndTime(TabHourPay->DateEndHourPay, TabHourPay->TimeEndHourPay, Optional(rec.DateEndHourPay));
    TabHourPay->KmBeginHourPay->setValue(rec.KmBeginHourPay);
    TabHourPay->KmEndHourPay->setValue(rec.KmEndHourPay);
    TabHourPay->isKmEnabled->setChecked(rec.isKmEnabled);
    // button() returns null for an id outside the group; the choice already made then stays
    // checked.
    if (QAbstractButton* b = TabHourPay->HourPayType->button(rec.HourPayType))
        b->setChecked(true);
    TabHourPay->isAddMinPrice->setChecked(rec.isAddMinPrice);
}

// Builds the whole record afresh on each call and changes nothing in the card, so after a failed
// save the operator can press OK again and the record is read anew from what he left.
void TFormAddZakaz::ReadToRecord(TZakazRecord& r) const {
    // An existing order starts from the row as loaded, a new one from an empty record; the lines
    // below overwrite only what the card edits.
    r = model_.isNew() ? TZakazRecord{} : loaded;
    // The model writes first, so where both set a field the card's widgets have the last word.
    model_.WriteTo(r);
    r.OtkazClienta = ZakazExitType1->currentIndex() >= 0 ? ZakazExitType1->currentData().toInt() : 0;
    r.STREETFROM = STREETFROM->currentText();
    r.STREETTO = STREETTO->currentText();
    r.ZONEFROM = zoneFrom;
    r.ZONETO = zoneTo;
    r.GeoFrom = geoFrom;
    r.GeoTo = geoTo;
    // Empty when the date box is blank, whatever the time box says.
    r.PREDV_DATETIME = DateAndTime(Predv_Date, Predv_Time);
    r.HOUSEFROM = HOUSEFROM->text().trimmed();
    r.HOUSETO = HOUSETO->text();
    r.PRICE = price();
    // The mask's decoration is stripped, so the record holds the bare number and not its displayed
    // form.
    r.CLIENTTEL = StripPhone(CLIENTTEL->Text()).trimmed();
    r.PhoneKey = phone.PhoneKey;
    r.TAXINUM = TAXINUM->text().trimmed().toInt();
    // A negative waiting time is stored as 0: -5 becomes 0, while 7 stays 7.
    r.TIMETOCLIENT = std::max(0, TIMETOCLIENT->value());
    r.PLACE = PLACE->text();
    r.OTHER = OTHER->toPlainText();
    r.PREDV_MIN = PREDV_MIN->value();
    r.vip = vip;
    r.ZAKAZ_TYPE = orderType;
    r.hourpay = TabHourPay->hourpay->isChecked();
    r.CloseOrderInFlight = Local().CloseOrderInFlight;
    r.KmBeginHourPay = TabHourPay->KmBeginHourPay->value();
    r.KmEndHourPay = TabHourPay->KmEndHourPay->value();
    r.GetAddSum = db::Currency::FromDouble(GetAddSum->value());
    r.DateBeginHourPay = DateAndTime(TabHourPay->DateBeginHourPay, TabHourPay->TimeBeginHourPay);
    r.DateEndHourPay = DateAndTime(TabHourPay->DateEndHourPay, TabHourPay->TimeEndHourPay);
    r.ModuleType = moduleType;
    r.isPredv = isPredv->isChecked();
    r.isAutoFineEnabled = isAutoFineEnabled->isChecked();
    r.isDiscount = isDiscount->isChecked();
    r.PriceFull = db::Currency::FromDouble(PriceFull->value());
    r.isKmEnabled = TabHourPay->isKmEnabled->isChecked();
    r.HourPayType = TabHourPay->HourPayType->checkedId() < 0 ? 0 : TabHourPay->HourPayType->checkedId();
    r.isComplexEnabled = isComplexEnabled->isChecked();
    r.isClearing = isClearing->isChecked();
    r.isTaximeter = isTaximeter->isChecked();
    r.isAddMinPrice = TabHourPay->isAddMinPrice->isChecked();
    r.OrderSrc = orderSrc;
    r.LPSrc = lpSrc;
    r.StreetFromKey = streetFromKey;
    r.LatFrom = latFrom;
    r.LonFrom = lonFrom;
    r.LatTo = latTo;
    r.LonTo = lonTo;
    r.PreCalculatedPrice = db::Currency::FromDouble(PreCalculatedPrice->value());
    r.DateBegin = DateAndTime(TabSheetDates->DateBegin, TabSheetDates->TimeBegin);
    r.DateTaxiWait = DateAndTime(TabSheetDates->DateTaxiWait, TabSheetDates->TimeTaxiWait);
    r.DateTaxiGo = DateAndTime(TabSheetDates->DateTaxiGo, TabSheetDates->TimeTaxiGo);
    r.fines = fines;
    r.removalFine = removalFine;
    r.services = services;
    r.requirements = requirements;
    // Without a route editor the list of points is empty; writeRoute is then false as well, so
    // this empty list is not marked for writing.
    r.route = route ? route->Points() : std::vector<TComplexTrack>{};
    // The lists above are copied regardless; these flags, taken from which tabs are shown, mark
    // what the save is to write.
    r.writeEvents = tabShown(TabSheetDates);
    r.writeFines = tabShown(TabSheetFine);
    r.writeServices = tabShown(TabSheetAdditionalServices);
    r.writeRequirements = tabShown(TabSheetRequirements);
    // The route needs more than a shown tab: the editor must exist and report changed points. The
    // null test comes first, as the last term calls through the pointer.
    r.writeRoute = route != nullptr && tabShown(TabSheetComplexTrack) && route->RouteChanged();
}

}  // namespace dorvik::desktop
