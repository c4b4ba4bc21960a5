/*
 * Keeps the editing state of one order and turns it into questions, price inputs and a record to
 * save. Opening resets the model, then starts blank or copies a stored record, keeping the loaded
 * state, driver, PIN code and contract beside the current ones. The state, driver, payment and
 * discount methods change only the current values. DriverChecks compares them with the loaded ones
 * and with the database, and may take the driver off, so it has to run before WriteTo copies the
 * result out.
 */
#include "desktop/orders/card/order_model.h"

#include <QTime>
#include <algorithm>

namespace dorvik::desktop {

using proc::ZakazPlace::State;
namespace Place = proc::ZakazPlace;

// The two numbers of a row become V_OPERATOR and V_RADIST; the last flag tells Choose whether the
// key works on a read-only card. "to_client" stores 1 and 1 and is ignored there.
const TStateAction kStateActions[15] = {
    {"findTaxi", "RB1", "поиск такси", Place::Search, 1, 0, true},
    {"to_client", "BitBtn1", "к клиенту", Place::ToClient, 1, 1, false},
    {"DontSeeACar", "RB3", "клиент не видит машину", Place::CannotSeeCar, 1, 0, true},
    {"Vremya_pribitiya", "OB1", "время прибытия", Place::ArrivalGiven, 0, 1, true},
    {"WaitTaxi", "OB2", "такси ждет", Place::TaxiWaiting, 0, 1, true},
    {"Zaferzhka_taxi", "OB3", "задержка такси", Place::TaxiDelayed, 0, 1, true},
    {"To_NoClient", "OB4", "нет клиента", Place::NoClient, 0, 1, true},
    {"To_inprogress", "RB4", "в рейсе с клиентом", Place::WithClient, 1, 1, true},
    {"To_close", "ZB1", "заказ закрыт", Place::Closed, 1, 1, true},
    {"To_Operator", "ZB2", "оператору", Place::ToOperator, 0, 1, true},
    {"To_Radist", "ZB3", "радисту", Place::ToRadio, 1, 0, true},
    {"posadka", "ZB4", "посадка", Place::Boarding, 1, 1, true},
    {"OtkazClienta", "RB2", "отказ клиента", Place::ClientRefused, 1, 0, true},
    {"ToEnemyTaxi", "RBEnemyTaxi", "В другое такси", Place::OtherService, 1, 1, false},
    {"To_PredvZakaz", "ZB5", "заказ на таймер", Place::OnTimer, 1, 1, false},
};

// The state must have a row: Q_ASSERT checks this in debug builds only. The reference points into
// the static table, so it stays valid.
const TStateAction& StateAction(State state) {
    const auto* a = std::find_if(std::begin(kStateActions), std::end(kStateActions),
                                 [state](const TStateAction& s) { return s.state == state; });
    // The keys are this file's table: a state without one is a programming error.
    Q_ASSERT(a != std::end(kStateActions));
    return *a;
}

// ---- opening ----

void TOrderModel::StartNew(std::int32_t pin, std::int32_t contract) {
    *this = TOrderModel{};
    // These follow the reset, which would wipe them. The loaded PIN code and contract stay 0, so
    // WriteTo puts the opener's values beside a loaded 0.
    isNew_ = true;
    dateIn_ = db::Now();
    pin_ = pin;
    contract_ = contract;
}

// The discount keys and the client card stay 0 and only the tariff's key is taken, so the caller
// has to set them before Price or WriteTo uses them.
void TOrderModel::Load(const TZakazRecord& rec, bool readOnly) {
    *this = TOrderModel{};
    readOnly_ = readOnly;
    orderKey_ = rec.UniKey;
    dateIn_ = rec.DateIn.value_or(db::DateTime{});
    place_ = static_cast<State>(rec.ZakazPlace);
    placeAtLoad_ = rec.ZakazPlace;
    vOperator_ = rec.V_OPERATOR;
    vRadist_ = rec.V_RADIST;
    driver_ = driverAtLoad_ = rec.DRIVER;
    driverCarType_ = rec.DriverCarType;
    zembaKey_ = rec.ZembaKey;
    zembaOrderState_ = rec.ZembaOrderState;
    isOwn_ = rec.isOwn;
    pin_ = pinAtLoad_ = rec.PIN;
    contract_ = contractAtLoad_ = rec.Contract;
    rate_.UniKey = rec.Rate;
}

// ---- state ----

bool TOrderModel::Choose(const TStateAction& a) {
    // Tested before the first assignment, so a refused key leaves the state and both holders as
    // they were.
    if (!a.actsReadOnly && readOnly_)
        return false;
    place_ = a.state;
    vOperator_ = a.vOperator;
    vRadist_ = a.vRadist;
    return true;
}

void TOrderModel::ChooseSave() {
    if (isNew_)
        place_ = Place::Search;
}

// The driver stays bound until ClearDriver is called. A pre-order gets holders 1 and 0 here, while
// the To_PredvZakaz key stores 1 and 1.
void TOrderModel::SearchAgain(bool preOrder) {
    place_ = preOrder ? Place::OnTimer : Place::Search;
    vOperator_ = 1;
    vRadist_ = 0;
}

void TOrderModel::SetDriver(std::int32_t driver, std::int32_t carType) {
    driver_ = driver;
    driverCarType_ = carType;
}

// ---- PIN code, contract ----

void TOrderModel::TakeContract(std::int32_t contract) {
    // Clearing the code keeps the order from carrying a PIN code beside a contract that was picked
    // by hand.
    pin_ = 0;
    contract_ = contract;
}

void TOrderModel::TakePin(std::int32_t pin, std::int32_t contract) {
    pin_ = pin;
    contract_ = contract;
}

// The loaded copies are kept, so WriteTo still passes the old code and contract next to the zeros.
void TOrderModel::DropPin() {
    pin_ = 0;
    contract_ = 0;
}

// ---- discounts, client card ----

void TOrderModel::TakeVIPDiscount(std::int32_t key) {
    // The VIP and phone keys can both be set; CalculatePrice looks at the VIP key first and then
    // ignores the phone's.
    discountVIPKey_ = key;
}

void TOrderModel::TakePhoneDiscount(std::int32_t key) {
    discountPhoneKey_ = key;
}

void TOrderModel::DropDiscounts() {
    discountVIPKey_ = discountPhoneKey_ = 0;
}

void TOrderModel::SetCard(std::int32_t key, double discount) {
    cardKey_ = key;
    cardDiscount_ = discount;
}

// ---- checks ----

std::vector<TCardCheck> TOrderModel::EntryChecks(const TOrderEntry& e, const TCheckSettings& s) const {
    // Returned alone, since no answer to the other questions could let this save go on.
    if (!isOwn_ && place_ == Place::OtherService)
        return {{TCardCheck::Stop, QStringLiteral("Это чужой заказ, он уже был принят с биржи!")}};
    std::vector<TCardCheck> out;
    const bool bothStreets = !e.streetFrom.isEmpty() && !e.streetTo.isEmpty();
    // A zero price is asked about only once both streets are filled in.
    if (bothStreets && e.price.units == 0 && s.controlZeroPrice)
        out.push_back({TCardCheck::Ask, QStringLiteral("Не указана цена заказа. Сохранить?")});
    if (e.isDiscount && e.price > e.priceFull)
        out.push_back({TCardCheck::Ask,
                       QStringLiteral("Полная цена заказа меньше цены заказа со скидкой! Сохранить?")});
    if (e.isPredv && !e.predvDateSet)
        out.push_back({TCardCheck::Ask,
                       QStringLiteral("Не установлена дата начала предварительного заказа! Сохранить?")});
    if (s.checkZone && e.zoneFrom == 0)
        out.push_back({TCardCheck::Ask, QStringLiteral("Не установлена стоянка Откуда! Сохранить?")});
    return out;
}

std::vector<TCardCheck> TOrderModel::DriverChecks(const TOrderEntry& e, std::int32_t foundBySign,
                                                  const TDriverNow& now, bool stateNeedsDriver) {
    std::vector<TCardCheck> out;
    // New orders and those already closed when loaded skip the comparison with the database's
    // current driver.
    if (!isNew_ && placeAtLoad_ != Place::Closed) {
        if (foundBySign != 0 && now.driver != 0 && foundBySign != now.driver)
            out.push_back({TCardCheck::Ask, QStringLiteral("Заказ взял другой водитель ") + now.name +
                                                QStringLiteral(". Заменить водителя?")});
        else if (driver_ == 0 && now.driver != 0 && now.driver != driverAtLoad_)
            out.push_back({TCardCheck::Ask, QStringLiteral("Заказ успел взять другой водитель ") + now.name +
                                                QStringLiteral(". Отобрать заказ у водителя?")});
    }
    const QString sign = e.callSign.trimmed();
    if (!sign.isEmpty() && sign != QStringLiteral("0") && driver_ == 0)
        out.push_back({TCardCheck::Ask,
                       QStringLiteral("В заказе установлен позывной, но не привязан водитель. Продолжить?")});
    if (driver_ == 0 && stateNeedsDriver)
        out.push_back({TCardCheck::Tell, QStringLiteral("В заказе не выбран водитель.")});
    // Runs after the missing-driver checks, so a driver taken off here does not raise those
    // messages too. The two exchange cases exclude each other through isOwn_.
    if (zembaKey_ != 0 && isOwn_ && driver_ != 0) {
        out.push_back(
            {TCardCheck::Tell, QStringLiteral("Заказ находится на бирже, либо был возвращен с нее")});
        driver_ = 0;
    }
    if (zembaKey_ != 0 && !isOwn_ && driver_ != 0 && zembaOrderState_ == 0) {
        out.push_back({TCardCheck::Tell, QStringLiteral("Примите заказ с биржи перед назначением водителя")});
        driver_ = 0;
    }
    return out;
}

// Two patterns accept the hour with or without a leading zero: "09:05" and "9:05" pass, "25:00"
// and an empty text fail.
bool TOrderModel::ValidTime(const QString& text) {
    return QTime::fromString(text.trimmed(), QStringLiteral("hh:mm")).isValid() ||
           QTime::fromString(text.trimmed(), QStringLiteral("h:mm")).isValid();
}

QString TOrderModel::HourPayProblems(const THourPayEntry& h, bool kmRequired) {
    QString text;
    const auto line = [&text](const char* s) { text += QString::fromUtf8(s) + QLatin1Char('\n'); };
    if (!h.beginDateSet)
        line("Не введена дата начала поездки");
    if (!ValidTime(h.beginTime))
        line("Неверно введено время начала поездки");
    if (!h.endDateSet)
        line("Не введена дата конца поездки");
    if (!ValidTime(h.endTime))
        line("Неверно введено время конца поездки");
    // One reading other than 0 is enough: 0 and 120 pass. Whether the end lies after the beginning
    // is not compared.
    if (kmRequired && h.kmBegin == 0 && h.kmEnd == 0)
        line("Не введены обязательные показания спидометра");
    return text;
}

// ---- price ----

TPriceInputs TOrderModel::PriceInputs(TPriceInputs in) const {
    // Overwrites these fields in the caller's copy. The discount rules come from the caller and
    // must belong to the keys set here.
    in.rate = rate_;
    in.DiscountVIPKey = discountVIPKey_;
    in.DiscountPhoneKey = discountPhoneKey_;
    in.CardKey = cardKey_;
    in.cardDiscount = cardDiscount_;
    return in;
}

// ---- what is written ----

void TOrderModel::WriteTo(TZakazRecord& r) const {
    // Fields not assigned here keep what the caller put into the record.
    r.UniKey = orderKey_;
    r.DRIVER = driver_;
    r.ZakazPlace = place_;
    r.V_OPERATOR = vOperator_;
    r.V_RADIST = vRadist_;
    r.DiscountVIPKey = discountVIPKey_;
    r.DiscountPhoneKey = discountPhoneKey_;
    r.Rate = rate_.UniKey;
    r.Card = cardKey_;
    r.PIN = pin_;
    r.Contract = contract_;
    r.PINLoaded = pinAtLoad_;
    r.ContractLoaded = contractAtLoad_;
}

}  // namespace dorvik::desktop
