// The order card's price: the card's inputs handed to the price function and its answer shown.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include "desktop/core/base/k_map.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/geography/offers.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/route_editor.h"

namespace dorvik::desktop {

namespace {
// A rule that fails to load is logged and comes back empty, so the exception does not leave
// PriceFields and pricing goes on; vip picks both the loader and the text of the log line.
TDiscountRule Rule(bool vip, std::int32_t key) {
    try {
        return vip ? LoadVIPDiscountRule(RoadFromDM(), key) : LoadPhoneDiscountRule(RoadFromDM(), key);
    } catch (const std::exception& e) {
        LogCardFailure(vip ? QStringLiteral("Base SelVIP 2 ") : QStringLiteral("Base QPhoneDiscount 2 "), e);
        return {};
    }
}
}  // namespace

// Collects the widgets and members into one set of inputs for CalculatePrice and AutoPrice. With
// the discount ticked a call may load a rule again, so it is more than a cheap getter.
TPriceInputs TFormAddZakaz::PriceFields() const {
    TPriceInputs in;
    in.hourpay = TabHourPay->hourpay->isChecked();
    if (auto b = DateAndTime(TabHourPay->DateBeginHourPay, TabHourPay->TimeBeginHourPay))
        in.hourBegin = *b;
    if (auto e = DateAndTime(TabHourPay->DateEndHourPay, TabHourPay->TimeEndHourPay))
        in.hourEnd = *e;
    in.isKmEnabled = TabHourPay->isKmEnabled->isChecked();
    in.KmBeginHourPay = TabHourPay->KmBeginHourPay->value();
    in.KmEndHourPay = TabHourPay->KmEndHourPay->value();
    // checkedId() is -1 while no radio button is checked; that goes out as 0, the same way
    // ReadToRecord stores it.
    in.HourPayType = TabHourPay->HourPayType->checkedId() < 0 ? 0 : TabHourPay->HourPayType->checkedId();
    in.isAddMinPrice = TabHourPay->isAddMinPrice->isChecked();
    in.isTaximeter = isTaximeter->isChecked();
    in.isComplexEnabled = isComplexEnabled->isChecked();
    if (route)
        in.routePrice = route->total;
    if (taximeter)
        in.taximeterSum = taximeter->total();
    in.PRICE = price();
    in.PriceFull = db::Currency::FromDouble(PriceFull->value());
    in.PreCalculatedPrice = db::Currency::FromDouble(PreCalculatedPrice->value());
    in.services = services;
    in.isDiscount = isDiscount->isChecked();
    // At most one rule is loaded: a VIP key of 1 or more wins, and the phone's key is tried only
    // without one.
    if (in.isDiscount && model_.discountVIPKey() >= 1)
        in.vipDiscount = Rule(true, model_.discountVIPKey());
    else if (in.isDiscount && model_.discountPhoneKey() >= 1)
        in.phoneDiscount = Rule(false, model_.discountPhoneKey());
    in.isEnabledDiscountSimple = Server().isEnabledDiscountSimple;
    return in;
}

void TFormAddZakaz::ShowPrice(const TPriceResult& r) {
    // With loading set, TripChanged ignores what these setters trigger, so showing a price does
    // not clear priceGiven. The old value is put back rather than false, so a call made during
    // loading does not end it early.
    const bool was = loading;
    loading = true;
    PRICE->setValue(r.PRICE.ToDouble());
    PriceFull->setValue(r.PriceFull.ToDouble());
    PreCalculatedPrice->setValue(r.PreCalculatedPrice.ToDouble());
    loading = was;
    if (r.priceChanged)
        ComputeClearingPrice();
    ShowDiscountInfo();
}

void TFormAddZakaz::CalculatePrice(bool force) {
    // Hourly pay whose fields fail the check leaves the shown price as it was.
    if (TabHourPay->hourpay->isChecked() && !CheckHourPayFields())
        return;
    ShowPrice(model_.Price(PriceFields(), force));
}

void TFormAddZakaz::TripChanged() {
    if (!loading)
        priceGiven = false;
}

// A price that was given stands until TripChanged clears priceGiven; after that the trip may set
// the price.
void TFormAddZakaz::AutoPrice() {
    if (priceGiven)
        return;
    TAutoPriceInputs a;
    a.routePointCount = route ? route->CountPoints() : 0;
    a.CalcBasePriceType = Local().CalcBasePriceType;
    // The distance is passed as a callable, so it is worked out only if the pricing asks for it.
    a.routeKm = [this] { return GetRouteKm(); };
    a.zonePrice = ZonePrice();
    if (Refs().refOpen("ZAKAZ_TYPE")) {
        const db::Recordset& t = Refs().ref("ZAKAZ_TYPE");
        const int k = t.columnIndex("UniKey"), p = t.columnIndex("TC_percent"), x = t.columnIndex("TC_tax");
        for (std::size_t i = 0; k >= 0 && i < t.recordCount(); ++i)
            if (t.row(i)[k].asInt() == orderType) {
                if (p >= 0)
                    a.TC_percent = t.row(i)[p].asDouble();
                if (x >= 0)
                    a.TC_tax = t.row(i)[x].asCurrency();
            }
    }
    // The qualified name is needed: inside this method a plain AutoPrice would find the member,
    // not the free function.
    const TAutoPriceResult r = dorvik::desktop::AutoPrice(a, model_.PriceInputs(PriceFields()));
    if (!r.applied)
        return;
    // The route length is entered as odometer readings from zero: 12.5 km gives 0 and 12.5, whose
    // difference is the trip.
    if (r.kmTaken) {
        TabHourPay->KmBeginHourPay->setValue(0);
        TabHourPay->KmEndHourPay->setValue(r.routeKm);
    }
    ShowPrice(r.price);
    SetModified();
    StoreMessageValues();
}

}  // namespace dorvik::desktop
