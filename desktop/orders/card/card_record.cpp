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

QString DateText(const std::optional<db::DateTime>& d) {
    return d ? FormatDateTime(*d, QStringLiteral("dd.mm.yyyy hh:nn:ss")) : QString();
}

db::Value Optional(const std::optional<db::DateTime>& d) {
    return d ? db::Value(*d) : db::Value();
}
}  // namespace

void TFormAddZakaz::FillExitTypes() {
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
    ZakazExitType1->setCurrentIndex(key == 0 ? -1 : ZakazExitType1->findData(key));
}

void TFormAddZakaz::SetPhoneText(const QString& number) {
    QString mask, display;
    FormatPhone(number, mask, display);
    CLIENTTEL->SetEditMask(mask);
    CLIENTTEL->SetText(number);
}

void TFormAddZakaz::OpenNew(const TPhoneRecord& caller, const QString& text, int type, std::int32_t pinKey,
                            std::int32_t contractKey, std::int32_t source, std::int32_t service,
                            std::int32_t rateKey, const TAddressRecord* address, db::Currency startPrice,
                            const std::vector<TCarRequirement>* wanted) {
    loading = true;
    ApplyWindowSettings();
    setWindowTitle(QStringLiteral("Новый заказ"));
    ZakazPlaceName->setText(QStringLiteral("Новый заказ"));
    discountVIPKey = discountPhoneKey = 0;
    OTHER->setPlainText(text);
    phone = caller;
    zoneFrom = zoneTo = geoFrom = geoTo = 0;
    Predv_Date->setDate(QDate::currentDate());
    Predv_Time->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    requirements.clear();
    if (wanted)
        for (TCarRequirement r : *wanted) {
            r.LinkKey = 0;
            requirements.push_back(r);
        }
    FillExitTypes();
    orderSrc = source;
    OrderSrcName->setText(GetOrderSrcName(source));
    lpSrc = service != 0 ? service : GetOrderSrcLPSrc(source);
    LPSrcName->setText(GetTaxiServiceName(lpSrc));
    FillRateList(lpSrc);
    FillGeoRegionList(lpSrc);
    FillZoneFromList(false);
    RefreshZoneTo();
    latFrom = lonFrom = latTo = lonTo = 0;
    if (address) {
        STREETFROM->setEditText(address->StreetFrom);
        streetFromKey = address->StreetFromKey;
        HOUSEFROM->setText(address->HouseFrom);
        STREETTO->setEditText(address->StreetTo);
        HOUSETO->setText(address->HouseTo);
        SetGeoRegionFrom(address->GeoRegionFrom);
        FillZoneFromList(false);
        FilterStreetsFrom();
        SetGeoRegionTo(address->GeoRegionTo);
        RefreshZoneTo();
        FilterStreetsTo();
        PLACE->setText(address->Comment);
        latFrom = address->LatFrom;
        lonFrom = address->LonFrom;
        latTo = address->LatTo;
        lonTo = address->LonTo;
        isPredv->setChecked(address->isPredv);
        if (address->isPredv)
            SetDateAndTime(Predv_Date, Predv_Time, db::Value(address->PredvDateTime));
    }
    orderKey = 0;
    pinAtLoad = 0;
    pin = pinKey;
    contract = contractKey;
    contractAtLoad = 0;
    if (contract > 0)
        LoadLegalPerson();
    isNew = true;
    OK->hide();
    PREDV_MIN->setValue(20);
    vip = 0;
    zembaKey = 0;
    zembaOrderState = 4;
    isOwn = true;
    orderType = 1;
    RefreshCarTypelist();
    dateIn = db::Now();
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    DateIn->setText(today);
    LastUpdate->setText(today);
    ClearingPrice->setText(QStringLiteral("0"));
    driver = 0;
    priceAtLoad = {};
    placeAtLoad = 0;
    for (db::DateTime& d : eventsAtLoad) d = {};
    exitTypeAtLoad = Server().ZakazExitTypeDef;
    SetExitType(Server().ZakazExitTypeDef);
    isAutoFineEnabled->setChecked(true);
    SetModuleType(type);
    SetPhoneText(phone.Phone);
    loading = false;
    ClientTelChanged();
    LoadRate(rateKey);
    if (Refs().refOpen("LPSrcGeoLink")) {
        const db::Recordset& l = Refs().ref("LPSrcGeoLink");
        const int s = l.columnIndex("LPSrc"), g = l.columnIndex("GeoRegion");
        for (std::size_t i = 0; s >= 0 && g >= 0 && i < l.recordCount(); ++i) {
            if (l.row(i)[s].asInt() != lpSrc)
                continue;
            const std::int32_t region = l.row(i)[g].asInt32();
            if (geoFrom == 0) {
                SetGeoRegionFrom(region);
                FillZoneFromList(false);
                FilterStreetsFrom();
            }
            if (geoTo == 0 && rate.isSetGeoTo) {
                SetGeoRegionTo(region);
                FilterStreetsTo();
            }
            break;
        }
    }
    ShowRegionNames();
    priceGiven = startPrice.units != 0;
    if (priceGiven)
        setPrice(startPrice);
    else if (rate.DefaultPrice.units > 0)
        setPrice(rate.DefaultPrice);
    ShowCard(0, {}, {}, 0);
    ShowCoordinates();
    modified = 0;
}

void TFormAddZakaz::OpenExisting(const TZakazRecord& rec, bool readOnly) {
    loading = true;
    loaded = rec;
    setWindowTitle(QStringLiteral("Заказ") + QStringLiteral(" (") + QString::number(rec.UniKey) +
                   QLatin1Char(')'));
    ApplyWindowSettings();
    isReadOnly = readOnly;
    orderKey = rec.UniKey;
    isNew = false;
    discountVIPKey = discountPhoneKey = 0;
    phone.PhoneKey = 0;
    FillExitTypes();
    orderSrc = rec.OrderSrc;
    OrderSrcName->setText(GetOrderSrcName(rec.OrderSrc));
    lpSrc = rec.LPSrc;
    LPSrcName->setText(GetTaxiServiceName(lpSrc));
    rate.UniKey = rec.Rate;
    FillRateList(lpSrc);
    ZakazPlaceName->setText(rec.PLACE_NAME);
    pinAtLoad = pin = rec.PIN;
    contractAtLoad = contract = rec.Contract;
    if (contract > 0)
        LoadLegalPerson();
    PC_Clients->setCurrentWidget(contract != 0 ? TabOrg : TabVIP);
    zembaKey = rec.ZembaKey;
    zembaOrderState = rec.ZembaOrderState;
    isOwn = rec.isOwn;
    exitTypeAtLoad = rec.OtkazClienta;
    SetExitType(rec.OtkazClienta);
    vip = rec.vip;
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
    STREETFROM->setEditText(rec.STREETFROM);
    STREETTO->setEditText(rec.STREETTO);
    ShowRegionNames();
    latFrom = rec.LatFrom;
    lonFrom = rec.LonFrom;
    latTo = rec.LatTo;
    lonTo = rec.LonTo;
    SetDateAndTime(Predv_Date, Predv_Time, Optional(rec.PREDV_DATETIME));
    setPrice(rec.PRICE);
    priceAtLoad = rec.PRICE;
    ClearingPrice->setText(QString::number(rec.ClearingPrice.ToDouble()));
    TIMETOCLIENT->setValue(rec.TIMETOCLIENT);
    PREDV_MIN->setValue(rec.PREDV_MIN);
    // The texts are shown as stored: no letter is changed.
    PLACE->setText(rec.PLACE);
    HOUSEFROM->setText(rec.HOUSEFROM);
    HOUSETO->setText(rec.HOUSETO);
    OTHER->setPlainText(rec.OTHER);
    TAXINUM->setText(QString::number(rec.TAXINUM));
    zakazPlace = placeAtLoad = rec.ZakazPlace;
    vOperator = rec.V_OPERATOR;
    vRadist = rec.V_RADIST;
    SetDateAndTime(DateBegin, TimeBegin, Optional(rec.DateBegin));
    SetDateAndTime(DateTaxiWait, TimeTaxiWait, Optional(rec.DateTaxiWait));
    SetDateAndTime(DateTaxiGo, TimeTaxiGo, Optional(rec.DateTaxiGo));
    eventsAtLoad[0] = rec.DateBegin.value_or(db::DateTime{});
    eventsAtLoad[1] = rec.DateTaxiWait.value_or(db::DateTime{});
    eventsAtLoad[2] = rec.DateTaxiGo.value_or(db::DateTime{});
    DateIn->setText(DateText(rec.DateIn));
    LastUpdate->setText(DateText(rec.LASTUPDATE));
    orderType = rec.ZAKAZ_TYPE;
    RefreshCarTypelist();
    SetDateAndTime(DateBeginHourPay, TimeBeginHourPay, Optional(rec.DateBeginHourPay));
    SetDateAndTime(DateEndHourPay, TimeEndHourPay, Optional(rec.DateEndHourPay));
    KmBeginHourPay->setValue(rec.KmBeginHourPay);
    KmEndHourPay->setValue(rec.KmEndHourPay);
    isKmEnabled->setChecked(rec.isKmEnabled);
    if (QAbstractButton* b = HourPayType->button(rec.HourPayType))
        b->setChecked(true);
    isComplexEnabled->setChecked(rec.isComplexEnabled);
    isAddMinPrice->setChecked(rec.isAddMinPrice);
    driver = driverAtLoad = rec.DRIVER;
    BORT->setText(rec.GOV_NUMBER);
    driverCarType = rec.DriverCarType;
    DriverFIO->setText(rec.DriverFIO);
    GetAddSum->setValue(rec.GetAddSum.ToDouble());
    isPredv->setChecked(rec.isPredv);
    isAutoFineEnabled->setChecked(rec.isAutoFineEnabled);
    PriceFull->setValue(rec.PriceFull.ToDouble());
    LoadRate(rec.Rate);
    isClearing->setChecked(rec.isClearing);
    DebtLabel->setText(QString::number(rec.Debt.ToDouble()));
    {
        const QSignalBlocker b(hourpay);
        hourpay->setChecked(rec.hourpay);
    }
    PCOther->setCurrentWidget(rec.hourpay ? TabHourPay : TabHistory);
    emit hourpay->clicked(rec.hourpay);
    isTaximeter->setChecked(rec.isTaximeter);
    dateIn = rec.DateIn.value_or(db::DateTime{});
    phone.PhoneKey = rec.PhoneKey;
    phone.Phone = rec.CLIENTTEL;
    SetPhoneText(rec.CLIENTTEL);
    isDiscount->setChecked(rec.isDiscount);
    SetModuleType(rec.ModuleType);
    PreCalculatedPrice->setValue(rec.PreCalculatedPrice.ToDouble());
    loading = false;
    ShowPhoneInfo();
    LoadPhoneDiscount(phone.PhoneKey);
    if (rec.Card == 0) {
        ShowCard(0, {}, {}, 0);
    } else {
        ShowCard(rec.Card, rec.CardNumber, rec.ActiveBalance, rec.Discount);
        CardSum->setText(QString::number(rec.CardSum.ToDouble()));
    }
    ShowCoordinates();
    fines = rec.fines;
    services = rec.services;
    requirements = rec.requirements;
    modified = 0;
}

void TFormAddZakaz::ReadToRecord(TZakazRecord& r) const {
    r = isNew ? TZakazRecord{} : loaded;
    r.UniKey = static_cast<std::int32_t>(orderKey);
    r.OtkazClienta = ZakazExitType1->currentIndex() >= 0 ? ZakazExitType1->currentData().toInt() : 0;
    r.STREETFROM = STREETFROM->currentText();
    r.STREETTO = STREETTO->currentText();
    r.ZONEFROM = zoneFrom;
    r.ZONETO = zoneTo;
    r.GeoFrom = geoFrom;
    r.GeoTo = geoTo;
    r.PREDV_DATETIME = DateAndTime(Predv_Date, Predv_Time);
    r.HOUSEFROM = HOUSEFROM->text().trimmed();
    r.HOUSETO = HOUSETO->text();
    r.PRICE = price();
    r.CLIENTTEL = StripPhone(CLIENTTEL->Text()).trimmed();
    r.PhoneKey = phone.PhoneKey;
    r.TAXINUM = TAXINUM->text().trimmed().toInt();
    r.DRIVER = driver;
    r.TIMETOCLIENT = std::max(0, TIMETOCLIENT->value());
    r.PLACE = PLACE->text();
    r.OTHER = OTHER->toPlainText();
    r.PREDV_MIN = PREDV_MIN->value();
    r.ZakazPlace = zakazPlace;
    r.V_OPERATOR = vOperator;
    r.V_RADIST = vRadist;
    r.vip = vip;
    r.ZAKAZ_TYPE = orderType;
    r.hourpay = hourpay->isChecked();
    r.CloseOrderInFlight = Local().CloseOrderInFlight;
    r.KmBeginHourPay = KmBeginHourPay->value();
    r.KmEndHourPay = KmEndHourPay->value();
    r.GetAddSum = db::Currency::FromDouble(GetAddSum->value());
    r.DateBeginHourPay = DateAndTime(DateBeginHourPay, TimeBeginHourPay);
    r.DateEndHourPay = DateAndTime(DateEndHourPay, TimeEndHourPay);
    r.ModuleType = moduleType;
    r.isPredv = isPredv->isChecked();
    r.isAutoFineEnabled = isAutoFineEnabled->isChecked();
    r.DiscountVIPKey = discountVIPKey;
    r.DiscountPhoneKey = discountPhoneKey;
    r.isDiscount = isDiscount->isChecked();
    r.PriceFull = db::Currency::FromDouble(PriceFull->value());
    r.isKmEnabled = isKmEnabled->isChecked();
    r.HourPayType = HourPayType->checkedId() < 0 ? 0 : HourPayType->checkedId();
    r.isComplexEnabled = isComplexEnabled->isChecked();
    r.Rate = rate.UniKey;
    r.isClearing = isClearing->isChecked();
    r.isTaximeter = isTaximeter->isChecked();
    r.isAddMinPrice = isAddMinPrice->isChecked();
    r.OrderSrc = orderSrc;
    r.LPSrc = lpSrc;
    r.Card = cardKey;
    r.StreetFromKey = streetFromKey;
    r.LatFrom = latFrom;
    r.LonFrom = lonFrom;
    r.LatTo = latTo;
    r.LonTo = lonTo;
    r.PreCalculatedPrice = db::Currency::FromDouble(PreCalculatedPrice->value());
    r.PIN = pin;
    r.Contract = contract;
    r.PINLoaded = pinAtLoad;
    r.ContractLoaded = contractAtLoad;
    r.DateBegin = DateAndTime(DateBegin, TimeBegin);
    r.DateTaxiWait = DateAndTime(DateTaxiWait, TimeTaxiWait);
    r.DateTaxiGo = DateAndTime(DateTaxiGo, TimeTaxiGo);
    r.fines = fines;
    r.removalFine = removalFine;
    r.services = services;
    r.requirements = requirements;
    r.route = route ? route->Points() : std::vector<TComplexTrack>{};
    r.writeEvents = tabShown(TabSheetDates);
    r.writeFines = tabShown(TabSheetFine);
    r.writeServices = tabShown(TabSheetAdditionalServices);
    r.writeRequirements = tabShown(TabSheetRequirements);
    r.writeRoute = route != nullptr && tabShown(TabSheetComplexTrack) && route->RouteChanged();
}

}  // namespace dorvik::desktop
