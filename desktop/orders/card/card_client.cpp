// The order card's client: phone, VIP client, discounts, client card, legal person and tariff.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/client_cards.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/rates.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/finance/offers.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/order_price.h"
#include "desktop/orders/card/pin_dialog.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Shown in place of a name while no legal person, or one without a name or head, is known.
const QString kNoLegalPerson = QStringLiteral("-------------------");
}  // namespace

// ---- tariff ----

void TFormAddZakaz::FillRateList(std::int32_t service) {
    if (!Refs().refOpen("LPSrcRateLink"))
        return;
    // Clearing and refilling would otherwise signal a change of the selected tariff for each step,
    // as if the user had picked one.
    const QSignalBlocker b(Rate);
    Rate->clear();
    const db::Recordset& l = Refs().ref("LPSrcRateLink");
    const int s = l.columnIndex("LPSrc"), r = l.columnIndex("Rate"), n = l.columnIndex("RateName");
    // The link table can name one tariff for a service more than once; findData lets in the first
    // row and skips the rest. Rows for tariff 5, 7, 5 give two entries. Without the LPSrc or Rate
    // column the loop does not run.
    for (std::size_t i = 0; s >= 0 && r >= 0 && i < l.recordCount(); ++i)
        if (l.row(i)[s].asInt() == service && Rate->findData(l.row(i)[r].asInt32()) < 0)
            Rate->addItem(n >= 0 ? Q(l.row(i)[n].asText()) : QString(), l.row(i)[r].asInt32());
    // The order may carry a tariff that is not linked to this service. It is added from P_Rates so
    // that the box can still show it.
    if (model_.rate().UniKey != 0 && Rate->findData(model_.rate().UniKey) < 0 && Refs().refOpen("P_Rates")) {
        const db::Recordset& all = Refs().ref("P_Rates");
        for (std::size_t i = 0; i < all.recordCount(); ++i)
            if (all.row(i)[all.columnIndex("UniKey")].asInt() == model_.rate().UniKey)
                Rate->addItem(Q(all.row(i)[all.columnIndex("RateName")].asText()), model_.rate().UniKey);
    }
    // findData gives -1 for an unknown key, which leaves the box with nothing selected.
    Rate->setCurrentIndex(Rate->findData(model_.rate().UniKey));
}

void TFormAddZakaz::LoadRate(std::int32_t key) {
    TRateRecord r;
    GetRateRecord(key, lpSrc, r);
    model_.SetRate(r);
    // No tariff was found: the model has the empty record, but the widgets keep their values.
    if (model_.rate().UniKey == 0)
        return;
    {
        const QSignalBlocker b(Rate);
        if (Rate->findData(model_.rate().UniKey) < 0)
            Rate->addItem(model_.rate().RateName, model_.rate().UniKey);
        Rate->setCurrentIndex(Rate->findData(model_.rate().UniKey));
    }
    TabHourPay->ShowRate(model_.rate(), Q(Server().NationalCurrencyStr));
    // Defaults of the tariff go only into a new order. A saved one keeps the values it was stored
    // with, even when its tariff is loaded again.
    if (model_.isNew()) {
        // The flag silences handlers that test it, such as ClientTelChanged, while the fields are
        // filled. The earlier value is restored rather than false, so a call made during a wider
        // load does not end that load's silence.
        const bool was = loading;
        loading = true;
        TabHourPay->hourpay->setChecked(model_.rate().hourpayDef);
        TabHourPay->isKmEnabled->setChecked(model_.rate().isKmEnabledDef);
        isTaximeter->setChecked(model_.rate().isTaximeter);
        isComplexEnabled->setChecked(model_.rate().isComplexEnabled);
        // An order paid by a contract stays non-cash whatever its tariff says.
        isClearing->setChecked(model_.rate().isClearing || model_.contract() > 0);
        // A kilometre limit outranks the tariff's own type: MaxKm 10 with HourPayType 0 selects
        // button 2, while MaxKm 0 leaves type 0. A type without a button gives a null pointer and
        // changes nothing.
        const int type = model_.rate().MaxKm > 0 ? 2 : model_.rate().HourPayType;
        if (QAbstractButton* b = TabHourPay->HourPayType->button(type))
            b->setChecked(true);
        if (model_.rate().ZAKAZ_TYPE != 0)
            orderType = model_.rate().ZAKAZ_TYPE;
        RefreshCarTypelist();
        TabHourPay->isAddMinPrice->setChecked(model_.rate().isAddMinPrice);
        TIMETOCLIENT->setValue(model_.rate().TIMETOCLIENT);
        // A tariff without a default price must not wipe a price that is already entered.
        if (model_.rate().DefaultPrice.units > 0)
            setPrice(model_.rate().DefaultPrice);
        loading = was;
        // setChecked does not emit clicked, so the signal is sent by hand to run what a real click
        // would. It comes after loading is restored, or handlers that test the flag would ignore
        // it.
        emit TabHourPay->hourpay->clicked(TabHourPay->hourpay->isChecked());
    }
    if (model_.isNew() && model_.rate().OtherServiceCount > 0) {
        try {
            // The tariff's services replace the whole list of a new order, and each is then bound
            // to the order's key. If the query throws, the previous list stays.
            services = LoadRateServices(RoadFromDM(), model_.rate().UniKey);
            for (TAdditionalService& sv : services)
                sv.ZakazKey = static_cast<std::int32_t>(model_.orderKey());
            ShowAdditionalServices();
        } catch (const std::exception& e) {
            LogCardFailure(QStringLiteral("Base P_Rates "), e);
        }
    }
}

// ---- phone ----

void TFormAddZakaz::ClientTelChanged() {
    // Text set by the program during a load must not start a client search or mark the order as
    // changed.
    if (loading)
        return;
    PhoneEditAdjustMask(CLIENTTEL);
    phone.Phone = StripPhone(CLIENTTEL->Text()).trimmed();
    // The key belongs to the previous number, so it is reset before ShowPhoneInfo looks the new
    // one up and fills the record. The steps below rely on the key left by that lookup.
    phone.PhoneKey = 0;
    phone.isReadOnly = model_.isReadOnly();
    ShowPhoneInfo();
    if (model_.isNew() && !phone.Phone.isEmpty()) {
        std::int32_t v = 0;
        try {
            v = FindVIPByPhone(phone.Phone);
        } catch (const std::exception& e) {
            LogCardFailure(QStringLiteral("Base SelVIP "), e);
        }
        // A number without a VIP client, or a failed search, gives 0 and so removes the VIP found
        // for the previous number. A new order therefore follows the phone as it is edited.
        vip = v;
        vipPercent = ShowVIPClient(v);
        // A VIP client takes precedence: the phone's own discount is looked up only when there is
        // none.
        if (v == 0 && Server().isEnabledDiscountByPhone)
            LoadPhoneDiscount(phone.PhoneKey);
        ShowDiscountInfo();
    }
    SetModified();
}

void TFormAddZakaz::ClientTelExit() {
    // Addresses are filled in only for a new order with a known phone and an empty departure
    // street, so nothing the operator typed there is overwritten.
    if (!model_.isNew() || !Server().PhoneAddressAutoFill || phone.PhoneKey <= 0 ||
        !STREETFROM->currentText().isEmpty())
        return;
    const bool was = loading;
    loading = true;
    STREETFROM->setEditText(phone.StreetFrom);
    HOUSEFROM->setText(phone.HouseFrom);
    // A region of 0 means none is stored, and the current region stays.
    if (phone.GeoRegionFrom > 0)
        SetGeoRegionFrom(phone.GeoRegionFrom);
    STREETTO->setEditText(phone.StreetTo);
    if (phone.GeoRegionTo > 0)
        SetGeoRegionTo(phone.GeoRegionTo);
    loading = was;
    // Called after loading is restored, so that the address filled in above is processed like one
    // chosen by hand.
    StreetFromChosen(0);
}

void TFormAddZakaz::ShowPhoneInfo() {
    bool known = false;
    try {
        // If the lookup throws, known stays false and the phone is shown as one that is not in the
        // directory.
        known = FillPhoneRecord(&phone);
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base DM.FillPhoneRecord "), e);
    }
    QList<QLabel*> labels{LClientTel, BlackListComment, PhoneInfo, StatInfo};
    if (!known) {
        LClientTel->setText(QStringLiteral("Телефон клиента"));
        LClientTel->setStyleSheet(QStringLiteral("color: blue;"));
        BlackListComment->clear();
        PhoneInfo->clear();
        StatInfo->clear();
        return;
    }
    LClientTel->setText(phone.isBlackList ? QStringLiteral("Телефон в черном списке")
                                          : QStringLiteral("есть в справочнике"));
    // One colour covers all four labels, so a blacklisted phone also turns its statistics and
    // names red.
    for (QLabel* l : labels)
        l->setStyleSheet(phone.isBlackList ? QStringLiteral("color: red;") : QStringLiteral("color: green;"));
    StatInfo->setText(QStringLiteral("Всего") + QStringLiteral(": ") + QString::number(phone.CallCount) +
                      QStringLiteral(", ") + QStringLiteral("из них отказов") + QStringLiteral(": ") +
                      QString::number(phone.RefusalCount));
    PhoneInfo->setText(phone.ClientNames);
    BlackListComment->setText(phone.BlackListComment);
}

// ---- VIP ----

double TFormAddZakaz::ShowVIPClient(std::int32_t key) {
    // Both are hidden first and come back only for a client with unused discounts and none on this
    // order. The early returns below can thus not leave them over from the previous client.
    TabVIP->LabelCoin->hide();
    TabVIP->DiscountButton->hide();
    if (key == 0) {
        // Key 0 clears the tab but does not touch the vip field. A caller that removes the client
        // must zero it itself, as DelVIPClick does.
        for (QLabel* l : {TabVIP->FIO, TabVIP->NUM, TabVIP->TEL, TabVIP->VIPDiscount})
            l->setText(QStringLiteral("нет"));
        vipPercent = 0;
        TabVIP->FindVIPButton->setEnabled(!model_.isReadOnly());
        TabVIP->SelectVIPButton->setEnabled(!model_.isReadOnly());
        TabVIP->DelVIP->setEnabled(false);
        return 0;
    }
    // The key is stored before the client is read, so the order keeps its VIP even when the row is
    // missing or the query fails. Only the returned percent is 0 then.
    vip = key;
    TabVIP->FindVIPButton->setEnabled(false);
    TabVIP->SelectVIPButton->setEnabled(false);
    TabVIP->DelVIP->setEnabled(!model_.isReadOnly());
    double percent = 0;
    try {
        const TVIPInfo v = LoadVIP(RoadFromDM(), key, static_cast<std::int32_t>(model_.orderKey()));
        if (!v.found)
            return 0;
        TabVIP->FIO->setText(v.FIO);
        TabVIP->NUM->setText(v.NUM);
        TabVIP->TEL->setText(v.PhoneList);
        TabVIP->VIPDiscount->setText(QString::number(v.Discount));
        percent = v.Discount;
        vipPercent = percent;
        vipBonusCount = v.DiscountCount;
        model_.TakeVIPDiscount(v.DiscountVIPKey);
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base SelVIP "), e);
        return 0;
    }
    // A discount already on the order shows the full price. Otherwise the number of unused ones is
    // offered: with no discount key and a count of 3, the label reads 3 and the button appears.
    if (model_.discountVIPKey() > 0) {
        PriceFull->show();
        DiscountComment->show();
    } else if (vipBonusCount > 0) {
        TabVIP->LabelCoin->setText(QString::number(vipBonusCount));
        TabVIP->LabelCoin->show();
        TabVIP->DiscountButton->show();
    }
    // The full price is hidden only when neither kind of cumulative discount is on the order,
    // since a phone discount needs it as well.
    if (model_.discountVIPKey() == 0 && model_.discountPhoneKey() == 0) {
        PriceFull->hide();
        DiscountComment->hide();
    }
    if (tabShown(TabVIP))
        PC_Clients->setCurrentWidget(TabVIP);
    return percent;
}

void TFormAddZakaz::DelVIPClick() {
    // The discount goes first and vip is zeroed before the tab is redrawn. ShowDiscountInfo comes
    // last because it reads both to decide which discount fields to show.
    model_.TakeVIPDiscount(0);
    vip = 0;
    ShowVIPClient(0);
    SetModified();
    ShowDiscountInfo();
}

void TFormAddZakaz::GetDiscountClick() {
    QString text;
    // The first condition that holds is the one told, so a zero price hides the others.
    // ApplySimpleDiscount makes its own checks on top of these.
    if (price().units == 0)
        text = QStringLiteral("Цена должна быть больше 0!");
    else if (vip == 0)
        text = QStringLiteral("VIP клиент не выбран в заказе");
    else if (isDiscount->isChecked())
        text = QStringLiteral("Скидка в заказ уже введена");
    else if (vipPercent == 0)
        text = QStringLiteral("Значение скидки равно 0");
    if (!text.isEmpty()) {
        UiService().message(this, windowTitle(), text, Ui::Info, Ui::Ok);
        return;
    }
    // The cast drops the fraction: a VIP discount of 7.5 is applied as 7 percent.
    ApplySimpleDiscount(static_cast<int>(vipPercent));
}

void TFormAddZakaz::FindVIP() {
    TFormSelectString d(this);
    d.setWindowTitle(QStringLiteral("Поиск VIP клиента"));
    d.Label->setText(QStringLiteral("Введите номер карточки VIP клиента"));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    try {
        const std::int32_t found = FindVIPByNumber(RoadFromDM(), d.Edit->text());
        // Nobody found and the client already on the order end the same way: nothing is reloaded
        // and the order is not marked as changed.
        if (found == 0 || found == vip)
            return;
        ShowVIPClient(found);
        SetModified();
        ShowDiscountInfo();
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base SelVIP 3 "), e);
    }
}

// ---- discounts ----

void TFormAddZakaz::LoadPhoneDiscount(std::int32_t phoneKey) {
    // Without a known phone there is nothing to query, and the discount data already held is left
    // alone.
    if (phoneKey == 0)
        return;
    try {
        // The qualified name reaches the free function, which the member of the same name hides.
        const TPhoneDiscount d = dorvik::desktop::LoadPhoneDiscount(
            RoadFromDM(), phoneKey, static_cast<std::int32_t>(model_.orderKey()));
        model_.TakePhoneDiscount(d.DiscountPhoneKey);
        phoneDiscountCount = d.DiscountCount;
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base QPhoneDiscount "), e);
    }
}

void TFormAddZakaz::ShowSimpleDiscountLimit(int p) {
    const int percent = model_.rate().MaxDiscountPercent;
    // A tariff with no maximum percent allows no simple discount, so the button that makes one is
    // hidden.
    if (percent <= 0) {
        MaxDiscountPercentLabel->hide();
        ButtonCreateSimpleDiscount->hide();
        return;
    }
    MaxDiscountPercentLabel->show();
    ButtonCreateSimpleDiscount->show();
    QString t = QStringLiteral("Max=") + QString::number(percent) + QLatin1Char('%');
    // The lowest allowed price is counted in whole units: with p 250 and a limit of 15 percent,
    // 250 * 85 / 100 gives 212. The cast to long long keeps the product from overflowing an int.
    if (p > 0)
        t += QStringLiteral(" (") + QString::number(static_cast<long long>(p) * (100 - percent) / 100) +
             Q(Server().NationalCurrencyStr) + QLatin1Char(')');
    MaxDiscountPercentLabel->setText(t);
}

void TFormAddZakaz::ShowDiscountInfo() {
    const ServerSettings& s = Server();
    // A cumulative discount counts when it is on the order or, for a known phone with the server
    // setting on, when unused ones exist: phoneDiscountCount 2 is enough without a key. For a VIP
    // client the key must already be set.
    const bool cumulative = (s.isEnabledDiscountByPhone && phone.PhoneKey >= 1 &&
                             (model_.discountPhoneKey() >= 1 || phoneDiscountCount >= 1)) ||
                            (vip > 0 && model_.discountVIPKey() > 0);
    if (!cumulative && !isDiscount->isChecked() && !s.isEnabledDiscountSimple) {
        for (QWidget* w : {static_cast<QWidget*>(isDiscount), static_cast<QWidget*>(DiscountComment),
                           static_cast<QWidget*>(PriceFull), static_cast<QWidget*>(MaxDiscountPercentLabel),
                           static_cast<QWidget*>(ButtonCreateSimpleDiscount)})
            w->hide();
        return;
    }
    isDiscount->show();
    DiscountComment->show();
    PriceFull->show();
    if (s.isEnabledDiscountSimple && !cumulative)
        ShowSimpleDiscountLimit(static_cast<int>(price().units / 10000));
    // The conditions are not exclusive and the last one that holds wins: VIP over phone, phone
    // over card, card over simple. Their order is the ranking.
    QString kind;
    if (s.isEnabledDiscountSimple && !cumulative)
        kind = QStringLiteral("простая скидка");
    if (model_.cardKey() > 0 && model_.cardDiscount() > 0)
        kind = QStringLiteral("скидка по карте");
    if (model_.discountPhoneKey() > 0)
        kind = QStringLiteral("накопительная по телефону");
    if (model_.discountVIPKey() > 0)
        kind = QStringLiteral("накопительная VIP");
    ButtonCreateSimpleDiscount->setEnabled(isDiscount->isChecked());
    if (!kind.isEmpty())
        MaxDiscountPercentLabel->show();
    MaxDiscountPercentLabel->setText(kind);
}

void TFormAddZakaz::ApplySimpleDiscount(int percent) {
    // Each later test overwrites the reason, so a zero price is told even when a cumulative
    // discount would also forbid the simple one.
    QString reason;
    if (model_.discountPhoneKey() > 0)
        reason = QStringLiteral("введена накопительная по номеру телефона");
    if (model_.discountVIPKey() > 0)
        reason = QStringLiteral("введена накопительная для VIP клиента");
    if (price().units == 0)
        reason = QStringLiteral("Цена должна быть больше 0!");
    if (!reason.isEmpty()) {
        UiService().message(this, windowTitle(),
                            QStringLiteral("Нельзя ввести простую скидку") + QStringLiteral(",") +
                                QStringLiteral("\r\n") + reason,
                            Ui::Info, Ui::Ok);
        return;
    }
    isDiscount->setChecked(true);
    // The full price is saved before PRICE is lowered, because IsDiscountClick restores the price
    // from it when the discount is unticked.
    PriceFull->setValue(PRICE->value());
    // Both the price and the result are cut to whole units: 199.90 at 10 percent becomes 199, then
    // 199 * 90 / 100 = 179.
    const long long whole = static_cast<long long>(std::floor(PRICE->value()));
    PRICE->setValue(static_cast<double>(whole * (100 - percent) / 100));
    SetModified();
    ShowDiscountInfo();
}

void TFormAddZakaz::IsDiscountClick() {
    // A change made before the form is on screen is not the user's, so it must not drop discounts
    // or open a picker.
    if (!isVisible())
        return;
    if (!isDiscount->isChecked()) {
        // Unticking removes the discounts from the model and puts the full price back. PriceFull
        // must be read before it is zeroed, and a value of 0 means there is no price to restore.
        model_.DropDiscounts();
        if (PriceFull->value() > 0)
            PRICE->setValue(PriceFull->value());
        PriceFull->setValue(0);
        ShowDiscountInfo();
        return;
    }
    // A cumulative discount is already attached, so ticking the box again must not pick another.
    if (model_.discountVIPKey() != 0 || model_.discountPhoneKey() != 0)
        return;
    if (price().units > 0 || model_.rate().isDiscountZeroPrice) {
        // With no known phone, no card and simple discounts switched off, there is nothing a
        // discount could rest on, so the tick is taken back.
        if (phone.PhoneKey == 0 && !Server().isEnabledDiscountSimple && model_.cardKey() == 0) {
            UiService().message(this, windowTitle(),
                                QStringLiteral("Телефонный номер отсутствует в справочнике!"), Ui::Info,
                                Ui::Ok);
            isDiscount->setChecked(false);
            return;
        }
        // The picker of phone discounts opens only when the server allows them, the phone is known
        // and no client card is entered. In other cases the tick stays and just the display is
        // refreshed.
        if (!Server().isEnabledDiscountByPhone || model_.cardKey() != 0 || phone.PhoneKey == 0) {
            ShowDiscountInfo();
            return;
        }
        PickPhoneDiscount();
        return;
    }
    UiService().message(this, windowTitle(), QStringLiteral("Цена заказа 0 ! Невозможно сделать скидку!"),
                        Ui::Info, Ui::Ok);
    isDiscount->setChecked(false);
    model_.TakePhoneDiscount(0);
}

// ---- client card ----

void TFormAddZakaz::ShowCard(std::int32_t key, const QString& number, db::Currency balance, double discount) {
    // A key of 0 or less means "no card": the model is cleared, and the number can be typed again
    // unless the order is read-only.
    if (key <= 0) {
        model_.SetCard(0, 0);
        TabSheetCard->CardNumber->setReadOnly(model_.isReadOnly());
        TabSheetCard->CardNumber->clear();
        TabSheetCard->CardDiscount->setText(QStringLiteral("карта не введена"));
        TabSheetCard->CardActiveBalance->setText(QStringLiteral("---"));
        TabSheetCard->CardSum->setText(QStringLiteral("0"));
        return;
    }
    TabSheetCard->CardNumber->setText(number);
    // An accepted number is locked, so the text cannot drift from the key held by the model.
    TabSheetCard->CardNumber->setReadOnly(true);
    TabSheetCard->CardDiscount->setText(QString::number(discount));
    model_.SetCard(key, discount);
    TabSheetCard->CardActiveBalance->setText(QString::number(balance.ToDouble()));
}

void TFormAddZakaz::EnterCard(std::int32_t key, const QString& number) {
    QString n = number;
    TCardInfo info;
    std::int32_t found = 0;
    try {
        // A failed search leaves the card already on the order as it was, unlike an unknown
        // number, which clears it.
        found = FindCard(n, key, info);
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base FindCard "), e);
        return;
    }
    Ui& ui = UiService();
    // A found but disabled card is removed again, so its key and discount do not stay on the
    // order.
    if (found != 0 && !info.isEnabled) {
        ui.message(this, windowTitle(), QStringLiteral("Карта недействительна или заблокирована!"), Ui::Info,
                   Ui::Ok);
        ShowCard(0, {}, {}, 0);
        return;
    }
    // Runs before the test for an unknown number on purpose: with found equal to 0 it clears the
    // card, and the message follows.
    ShowCard(found, n, info.ActiveBalance, info.Discount);
    if (found == 0) {
        ui.message(this, windowTitle(), QStringLiteral("Карты с таким номером не существует!"), Ui::Info,
                   Ui::Ok);
        return;
    }
    if (info.isHasCash) {
        // With a limit of 100 and a balance of 80 the method ends here: the card stays entered,
        // but the order is not switched to non-cash and the discount is not applied.
        if (Server().CardLimitMin > info.ActiveBalance) {
            ui.message(this, windowTitle(),
                       QStringLiteral("Баланс карты меньше минимального значения") + QStringLiteral("\r\n") +
                           QStringLiteral("баланс") + QStringLiteral("=") +
                           QString::number(info.ActiveBalance.ToDouble()) + QStringLiteral("\r\n") +
                           QStringLiteral("лимит") + QStringLiteral("=") +
                           QString::number(Server().CardLimitMin.ToDouble()),
                       Ui::Info, Ui::Ok);
            return;
        }
        // A balance below the price is only a warning; the order still becomes non-cash.
        if (info.ActiveBalance < price())
            ui.message(this, windowTitle(), QStringLiteral("Баланс на карте меньше цены заказа"), Ui::Info,
                       Ui::Ok);
        else if (info.ActiveBalance.units < 0)
            ui.message(this, windowTitle(), QStringLiteral("Баланс на карте отрицательный!"), Ui::Info,
                       Ui::Ok);
        isClearing->setChecked(true);
    }
    if (info.Discount > 0) {
        isDiscount->show();
        isDiscount->setChecked(true);
        // The test for a zero full price keeps the discount from being taken twice when a
        // discounted price is already in place.
        if (PRICE->value() > 0 && PriceFull->value() == 0) {
            PriceFull->setValue(PRICE->value());
            // nearbyint follows the current rounding mode, by default halves to even: 250 less 5
            // percent is 237.5 and becomes 238, while 150 gives 142.5 and becomes 142.
            PRICE->setValue(std::nearbyint(PRICE->value() * (100 - info.Discount) / 100));
        }
    }
    ShowDiscountInfo();
}

// ---- legal person ----

void TFormAddZakaz::EnterPIN() {
    if (model_.isReadOnly())
        return;
    if (tabShown(TabOrg))
        PC_Clients->setCurrentWidget(TabOrg);
    TFormSelectPIN d(this);
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    try {
        // The price is passed in, so the answer holds for the amount entered now. A comment in the
        // answer is a refusal: it is shown and the order stays as it was.
        const TPinCheck c = CheckPinCode(RoadFromDM(), d.code, price());
        if (c.comments) {
            UiService().message(this, windowTitle(), *c.comments, Ui::Info, Ui::Ok);
            return;
        }
        // The contract has to be in the model first: LoadLegalPerson and ComputeClearingPrice take
        // it from there, and so does LoadRate, which keeps the order non-cash for a contract.
        model_.TakePin(c.codeKey, c.contract);
        if (model_.pin() == 0)
            UiService().message(this, windowTitle(), QStringLiteral("PIN код не удалось использовать"),
                                Ui::Info, Ui::Ok);
        isClearing->setChecked(true);
        LoadLegalPerson();
        ComputeClearingPrice();
        if (c.rateDefault)
            LoadRate(*c.rateDefault);
        SetModified();
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base P_PIN_Code "), e);
    }
}

void TFormAddZakaz::DeletePIN() {
    if (model_.isReadOnly())
        return;
    model_.DropPin();
    // The names are reset by hand, because LoadLegalPerson returns at once when there is no
    // contract and would leave the old ones on screen.
    legalPerson = 0;
    TabOrg->LegalPersonName->setText(kNoLegalPerson);
    TabOrg->BOSS->setText(kNoLegalPerson);
    SetModified();
}

void TFormAddZakaz::LoadLegalPerson() {
    if (model_.contract() <= 0)
        return;
    try {
        const TLegalPersonInfo l = LoadLegalPersonOfContract(RoadFromDM(), model_.contract());
        TabOrg->LegalPersonName->setText(l.OrgName.isEmpty() ? kNoLegalPerson : l.OrgName);
        TabOrg->BOSS->setText(l.BOSS.isEmpty() ? kNoLegalPerson : l.BOSS);
        // Set only after the query succeeds; on failure the previous key stays.
        legalPerson = l.UniKey;
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base P_LegalPerson "), e);
    }
}

void TFormAddZakaz::ComputeClearingPrice() {
    // With a contract the sum comes from its own terms. If that query fails, the field keeps its
    // old text, because the plain price below is not a substitute.
    if (model_.contract() > 0) {
        try {
            TabOper->ClearingPrice->setText(
                card_ui::MoneyText(ContractClearingPrice(RoadFromDM(), model_.contract(), price())));
        } catch (const std::exception& e) {
            LogCardFailure(QStringLiteral("Base P_LegalPerson "), e);
        }
        return;
    }
    // Without a contract the discount does not lower the clearing sum: a full price of 250 reduced
    // to 212 still gives 250.
    TabOper->ClearingPrice->setText(
        card_ui::MoneyText(isDiscount->isChecked() ? db::Currency::FromDouble(PriceFull->value()) : price()));
}

}  // namespace dorvik::desktop

namespace dorvik::desktop {

// ---- finance pickers ----

namespace {

// Docks a client's discounts, unused and valid only, in the picker host: the chosen row
// (empty after Cancel or on an empty list) and whether OK was pressed.
struct PickedDiscount {
    bool accepted = false;
    // Tells an accepted but empty list from a chosen row. The fields below have meaning only when
    // this is false.
    bool empty = true;
    std::int32_t key = 0;
    std::int32_t order = 0;
    bool enabled = false;
};

PickedDiscount PickClientDiscount(QWidget* owner, TFrameClientDiscounts* f, long long ownerKey) {
    PickedDiscount r;
    // The filter and the read-only flag are set before InitFrame, so that they already apply when
    // the frame fills its list.
    f->hostCondition = QStringLiteral(" AND Zakaz IS NULL AND isEnabled=1");
    f->readOnly = true;
    f->InitFrame(ownerKey);
    // With nothing to choose no dialog is opened. The frame has no parent yet, so it is deleted
    // here, and accepted is set so that callers can tell this from Cancel.
    if (f->model->recordset().empty()) {
        delete f;
        r.accepted = true;
        return r;
    }
    TFormClear host(owner);
    host.setWindowTitle(QStringLiteral("Выберите скидку для данного заказа!"));
    host.dock(f);
    r.accepted = UiService().exec(host) == QDialog::Accepted;
    if (!r.accepted || f->model->recordset().empty())
        return r;
    r.empty = false;
    // The values are copied while the host window still exists, so callers work with plain data
    // and not with the frame.
    r.key = f->currentValue("UNIKEY").asInt32();
    r.order = f->currentValue("Zakaz").asInt32();
    r.enabled = f->currentValue("isEnabled").asBool();
    return r;
}

}  // namespace

void TFormAddZakaz::PickPhoneDiscount() {
    const PickedDiscount d = PickClientDiscount(this, new TFramePhoneDiscount(nullptr), phone.PhoneKey);
    if (!d.accepted) {
        // After Cancel the tick survives if a phone discount is already on the order or a simple
        // one is allowed; otherwise nothing would back it.
        if (model_.discountPhoneKey() == 0 && !Server().isEnabledDiscountSimple)
            isDiscount->setChecked(false);
        ShowDiscountInfo();
        return;
    }
    if (d.empty) {
        isDiscount->setChecked(false);
    } else if ((d.order == 0 && d.enabled) || d.key == model_.discountPhoneKey()) {
        // The full price is kept first, then the discount's rule is applied to price(). Reversing
        // the two would store the reduced price as the full one.
        PriceFull->setValue(PRICE->value());
        model_.TakePhoneDiscount(d.key);
        PRICE->setValue(DiscountPrice(LoadPhoneDiscountRule(RoadFromDM(), d.key), price()).ToDouble());
        SetModified();
    } else {
        UiService().message(this, windowTitle(),
                            QStringLiteral("Невозможно добавить использованную или заблокированную скидку"),
                            Ui::Info, Ui::Ok);
        isDiscount->setChecked(false);
    }
    ShowDiscountInfo();
}

void TFormAddZakaz::DiscountButtonClick() {
    if (model_.isReadOnly() || vip == 0)
        return;
    if (!Server().isEnabledDiscountByVIP) {
        UiService().message(
            this, windowTitle(),
            QStringLiteral("Ввод скидок для VIP клиентов в заказ запрещен общими настройками!"), Ui::Info,
            Ui::Ok);
        return;
    }
    // A zero price is only questioned here: after Yes the discount can still be attached.
    if (price().units == 0 &&
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Цена заказа 0 ! Невозможно сделать скидку! Продолжить ?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    const PickedDiscount d = PickClientDiscount(this, new TFrameVIPDiscount(nullptr), vip);
    if (!d.accepted || d.empty)
        return;
    // A discount tied to this very order passes; only one that belongs to another is refused.
    if (d.order != 0 && d.order != model_.orderKey()) {
        UiService().message(this, windowTitle(),
                            QStringLiteral("Данная скидка используется в другом заказе!"), Ui::Info, Ui::Ok);
        return;
    }
    if (!d.enabled) {
        UiService().message(this, windowTitle(),
                            QStringLiteral("Данная скидка заблокирована для использования!"), Ui::Info,
                            Ui::Ok);
        return;
    }
    PriceFull->setValue(PRICE->value());
    // The offer of unused discounts has been taken up, so the count and the button go away.
    TabVIP->DiscountButton->hide();
    TabVIP->LabelCoin->hide();
    model_.TakeVIPDiscount(d.key);
    PRICE->setValue(DiscountPrice(LoadVIPDiscountRule(RoadFromDM(), d.key), price()).ToDouble());
    isDiscount->setChecked(true);
    SetModified();
    ShowDiscountInfo();
}

void TFormAddZakaz::FindLegalPersonClick() {
    if (model_.isReadOnly())
        return;
    auto* f = new TFrameContracts(nullptr);
    f->PickMode = true;
    f->readOnly = true;
    // The filter keeps rows whose ContractEnabled is 0, and an empty result is reported as no
    // active contract. Like the pick mode it is set before InitFrame.
    f->extraCondition = QStringLiteral(" AND ContractEnabled=0");
    f->InitFrame(0);
    if (f->model->recordset().empty()) {
        delete f;
        UiService().message(this, windowTitle(), QStringLiteral("Не найдено ни одного действующего договора"),
                            Ui::Info, Ui::Ok);
        return;
    }
    TFormClear host(this);
    host.setWindowTitle(QStringLiteral("Список договоров и контрагентов"));
    host.resize(1024, host.height());
    host.dock(f);
    // The picker opens on the contract the order already has, so OK without moving keeps it.
    if (model_.contract())
        f->locate(model_.contract());
    if (UiService().exec(host) != QDialog::Accepted || f->model->recordset().empty())
        return;
    // The model decides from the contract's type, balance and credit. NoFunds is final,
    // AskCreditLimit leaves it to the operator, and any other answer goes straight on.
    const TContractChoice choice = model_.WeighContract(f->currentValue("ContractType").asInt32(),
                                                        f->currentValue("CurBalance").asCurrency(),
                                                        f->currentValue("CreditSum").asCurrency());
    if (choice == TContractChoice::NoFunds) {
        UiService().message(this, windowTitle(), QStringLiteral("Недостаточно средств на балансе"), Ui::Info,
                            Ui::Ok);
        return;
    }
    if (choice == TContractChoice::AskCreditLimit &&
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Кредитный лимит договора превышен"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    // Same order as for a PIN: the contract first, then the parts that read it. The tariff comes
    // last, and a contract without a default one leaves the current tariff alone.
    model_.TakeContract(f->currentValue("UniKey").asInt32());
    isClearing->setChecked(true);
    LoadLegalPerson();
    ComputeClearingPrice();
    if (!f->currentValue("RateDefault").isNull())
        LoadRate(f->currentValue("RateDefault").asInt32());
    SetModified();
}

}  // namespace dorvik::desktop
