// The order as the order card edits it, without a widget: its state and who holds it, the
// driver, the exchange, the contract, the checks a save runs and the inputs of its price.
// The card shows it and asks the operator the questions its checks return.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/procedures/codes/ZakazPlace.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/order_price.h"
#include "desktop/orders/card/order_record.h"

namespace dorvik::desktop {

// One state key of the card: the state it stores, who holds the order then (operator,
// dispatcher) and whether it acts on a read-only card at all.
struct TStateAction {
    const char* action;
    const char* button;
    const char* caption;
    proc::ZakazPlace::State state;
    int vOperator;
    int vRadist;
    bool actsReadOnly;
};
// The card's state keys, top to bottom as its buttons stand.
extern const TStateAction kStateActions[15];
// The key that stores `state`; every state of the card's buttons has one.
const TStateAction& StateAction(proc::ZakazPlace::State state);

// One question or notice of a check: a refused question or a notice keeps the card open.
struct TCardCheck {
    enum Kind {
        Ask,   // "Сохранить?": No keeps the card
        Tell,  // the save is refused; the rest is still checked
        Stop,  // the save is refused and nothing else is checked
    };
    Kind kind;
    QString text;
    friend bool operator==(const TCardCheck&, const TCardCheck&) = default;
};

// The settings the checks follow.
struct TCheckSettings {
    bool controlZeroPrice = false;  // server: a price of 0 is asked about
    bool checkZone = false;         // workplace: a start without a zone is asked about
    bool kmRequired = false;        // server: hourly orders are priced by the odometer too
};

// What the card's fields hold when the order is checked.
struct TOrderEntry {
    QString streetFrom;
    QString streetTo;
    QString callSign;  // as typed; empty counts as "0"
    db::Currency price{};
    db::Currency priceFull{};
    bool isDiscount = false;
    bool isPredv = false;
    bool predvDateSet = false;
    std::int32_t zoneFrom = 0;
};

// The hourly tab's fields as typed.
struct THourPayEntry {
    bool beginDateSet = false;
    QString beginTime;
    bool endDateSet = false;
    QString endTime;
    double kmBegin = 0;
    double kmEnd = 0;
};

// The driver who holds the order in the database at the moment of the save.
struct TDriverNow {
    std::int32_t driver = 0;
    QString name;
};

class TOrderModel {
  public:
    // ---- opening ----
    // A new order, with the PIN code and contract its opener gave.
    void StartNew(std::int32_t pin, std::int32_t contract);
    // A stored order as loaded; a read-only card changes nothing of it.
    void Load(const TZakazRecord& rec, bool readOnly);

    bool isNew() const { return isNew_; }
    bool isReadOnly() const { return readOnly_; }
    std::int32_t orderKey() const { return orderKey_; }
    const db::DateTime& dateIn() const { return dateIn_; }
    bool closedAtLoad() const { return !isNew_ && placeAtLoad_ == proc::ZakazPlace::Closed; }

    // ---- state ----
    proc::ZakazPlace::State place() const { return place_; }
    int vOperator() const { return vOperator_; }
    int vRadist() const { return vRadist_; }
    // The state a key stores; false when a read-only card ignores the key.
    bool Choose(const TStateAction& a);
    // OK on a new order saves it as searching for a taxi.
    void ChooseSave();
    // A driver taken off the order: it searches again, or waits for its time when it is
    // pre-ordered; the operator holds it.
    void SearchAgain(bool preOrder);

    // ---- driver ----
    std::int32_t driver() const { return driver_; }
    std::int32_t driverCarType() const { return driverCarType_; }
    void SetDriver(std::int32_t driver, std::int32_t carType);
    void ClearDriver() { SetDriver(0, 0); }

    // ---- the order exchange ----
    bool isOwn() const { return isOwn_; }
    std::int32_t zembaKey() const { return zembaKey_; }
    std::int32_t zembaOrderState() const { return zembaOrderState_; }

    // ---- PIN code and contract ----
    std::int32_t pin() const { return pin_; }
    std::int32_t contract() const { return contract_; }
    // Whether a contract picked by hand may pay the order.
    TContractChoice WeighContract(int contractType, db::Currency balance, db::Currency creditSum) const {
        return CheckContractChoice(contractType, balance, creditSum);
    }
    void TakeContract(std::int32_t contract);
    void TakePin(std::int32_t pin, std::int32_t contract);
    void DropPin();

    // ---- tariff, discounts, client card: what the price takes from the order ----
    const TRateRecord& rate() const { return rate_; }
    void SetRate(const TRateRecord& r) { rate_ = r; }
    std::int32_t discountVIPKey() const { return discountVIPKey_; }
    std::int32_t discountPhoneKey() const { return discountPhoneKey_; }
    // The VIP client's or the phone's discount row the order takes.
    void TakeVIPDiscount(std::int32_t key);
    void TakePhoneDiscount(std::int32_t key);
    void DropDiscounts();
    std::int32_t cardKey() const { return cardKey_; }
    double cardDiscount() const { return cardDiscount_; }
    void SetCard(std::int32_t key, double discount);

    // ---- checks ----
    // The questions about the fields, in the order the operator is asked them.
    std::vector<TCardCheck> EntryChecks(const TOrderEntry& e, const TCheckSettings& s) const;
    // After the call sign was looked up: the questions about the driver. A driver bound to an
    // order of the exchange is taken off again.
    std::vector<TCardCheck> DriverChecks(const TOrderEntry& e, std::int32_t foundBySign,
                                         const TDriverNow& now, bool stateNeedsDriver);
    // Every field of the hourly tab that is missing or wrong, one line each; empty when none.
    static QString HourPayProblems(const THourPayEntry& h, bool kmRequired);
    static bool ValidTime(const QString& text);

    // ---- price ----
    // The price function's inputs: `in` holds the card's fields and the discount rules the
    // order's keys name; the order adds its tariff, its discount keys and its client card.
    TPriceInputs PriceInputs(TPriceInputs in) const;
    TPriceResult Price(const TPriceInputs& fields, bool force) const {
        return CalculatePrice(PriceInputs(fields), force);
    }

    // ---- what is written ----
    void WriteTo(TZakazRecord& r) const;

  private:
    bool isNew_ = false;
    bool readOnly_ = false;
    std::int32_t orderKey_ = 0;
    db::DateTime dateIn_{};
    proc::ZakazPlace::State place_ = proc::ZakazPlace::Search;
    int placeAtLoad_ = 0;
    int vOperator_ = 0;
    int vRadist_ = 0;
    std::int32_t driver_ = 0;
    std::int32_t driverAtLoad_ = 0;
    std::int32_t driverCarType_ = 0;
    std::int32_t zembaKey_ = 0;
    std::int32_t zembaOrderState_ = 4;
    bool isOwn_ = true;
    std::int32_t pin_ = 0;
    std::int32_t pinAtLoad_ = 0;
    std::int32_t contract_ = 0;
    std::int32_t contractAtLoad_ = 0;
    TRateRecord rate_;
    std::int32_t discountVIPKey_ = 0;
    std::int32_t discountPhoneKey_ = 0;
    std::int32_t cardKey_ = 0;
    double cardDiscount_ = 0;
};

}  // namespace dorvik::desktop
