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
TDiscountRule Rule(bool vip, std::int32_t key) {
    try {
        return vip ? LoadVIPDiscountRule(RoadFromDM(), key) : LoadPhoneDiscountRule(RoadFromDM(), key);
    } catch (const std::exception& e) {
        LogCardFailure(vip ? QStringLiteral("Base SelVIP 2 ") : QStringLiteral("Base QPhoneDiscount 2 "), e);
        return {};
    }
}
}  // namespace

TPriceInputs TFormAddZakaz::PriceInputs() const {
    TPriceInputs in;
    in.rate = rate;
    in.hourpay = hourpay->isChecked();
    if (auto b = DateAndTime(DateBeginHourPay, TimeBeginHourPay))
        in.hourBegin = *b;
    if (auto e = DateAndTime(DateEndHourPay, TimeEndHourPay))
        in.hourEnd = *e;
    in.isKmEnabled = isKmEnabled->isChecked();
    in.KmBeginHourPay = KmBeginHourPay->value();
    in.KmEndHourPay = KmEndHourPay->value();
    in.HourPayType = HourPayType->checkedId() < 0 ? 0 : HourPayType->checkedId();
    in.isAddMinPrice = isAddMinPrice->isChecked();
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
    in.DiscountVIPKey = discountVIPKey;
    in.DiscountPhoneKey = discountPhoneKey;
    if (in.isDiscount && discountVIPKey >= 1)
        in.vipDiscount = Rule(true, discountVIPKey);
    else if (in.isDiscount && discountPhoneKey >= 1)
        in.phoneDiscount = Rule(false, discountPhoneKey);
    in.isEnabledDiscountSimple = Server().isEnabledDiscountSimple;
    in.CardKey = cardKey;
    in.cardDiscount = cardDiscount;
    return in;
}

void TFormAddZakaz::ShowPrice(const TPriceResult& r) {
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
    if (hourpay->isChecked() && !CheckHourPayFields())
        return;
    ShowPrice(dorvik::desktop::CalculatePrice(PriceInputs(), force));
}

void TFormAddZakaz::TripChanged() {
    if (!loading)
        priceGiven = false;
}

void TFormAddZakaz::AutoPrice() {
    if (priceGiven)
        return;
    TAutoPriceInputs a;
    a.routePointCount = route ? route->CountPoints() : 0;
    a.CalcBasePriceType = Local().CalcBasePriceType;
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
    const TAutoPriceResult r = dorvik::desktop::AutoPrice(a, PriceInputs());
    if (!r.applied)
        return;
    if (r.kmTaken) {
        KmBeginHourPay->setValue(0);
        KmEndHourPay->setValue(r.routeKm);
    }
    ShowPrice(r.price);
    SetModified();
    StoreMessageValues();
}

}  // namespace dorvik::desktop
