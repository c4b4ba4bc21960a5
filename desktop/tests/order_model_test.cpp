// The order the card edits, without a window: the state keys, the checks before a save, the
// contract a dispatcher picks and the price of the order's tariff, discount and client card.
#include <gtest/gtest.h>

#include <cstring>

#include "desktop/orders/card/order_model.h"

namespace dorvik::desktop {
namespace {

using db::Currency;
namespace Place = proc::ZakazPlace;

// Expected amounts are built in the model's own Currency type, so the tests compare Currency with
// Currency and never a raw double.
Currency C(double v) {
    return Currency::FromDouble(v);
}

// Searches the card's key table by its text. The result refers to the table's own element, not a
// copy, and the state key test relies on that when it compares addresses.
const TStateAction& Key(const char* action) {
    for (const TStateAction& a : kStateActions)
        if (std::strcmp(a.action, action) == 0)
            return a;
    // ADD_FAILURE marks the test failed but lets it go on, and ASSERT macros can't be used in a
    // function that returns a value. A reference still has to be returned, so the first key stands
    // in.
    ADD_FAILURE() << "no state key " << action;
    return kStateActions[0];
}

// A stored order in the given state, with a driver when one is named.
TOrderModel Stored(Place::State place, std::int32_t driver = 0, bool readOnly = false) {
    TZakazRecord rec;
    // The numbers are arbitrary but distinct, and later tests look for them: 41 must survive a
    // save, while PIN 5 and contract 7 must come back as the loaded values after a contract is
    // picked.
    rec.UniKey = 41;
    rec.ZakazPlace = place;
    rec.V_OPERATOR = 1;
    rec.DRIVER = driver;
    rec.PIN = 5;
    rec.Contract = 7;
    TOrderModel m;
    m.Load(rec, readOnly);
    return m;
}

// Keeps only the texts, in order, so a mismatch prints readable strings. The kind of each check is
// lost here and has to be tested separately where it matters.
std::vector<QString> Texts(const std::vector<TCardCheck>& checks) {
    std::vector<QString> out;
    for (const TCardCheck& c : checks) out.push_back(c.text);
    return out;
}

// ---- state keys ----

TEST(OrderModel, EachStateKeyStoresItsStateAndWhoHoldsTheOrder) {
    struct Case {
        const char* action;
        Place::State place;
        int vOperator, vRadist;
        bool onReadOnly;  // a read-only card takes the key (and then refuses the save)
    } cases[] = {
        {"findTaxi", Place::Search, 1, 0, true},
        {"to_client", Place::ToClient, 1, 1, false},
        {"DontSeeACar", Place::CannotSeeCar, 1, 0, true},
        {"Vremya_pribitiya", Place::ArrivalGiven, 0, 1, true},
        {"WaitTaxi", Place::TaxiWaiting, 0, 1, true},
        {"Zaferzhka_taxi", Place::TaxiDelayed, 0, 1, true},
        {"To_NoClient", Place::NoClient, 0, 1, true},
        {"To_inprogress", Place::WithClient, 1, 1, true},
        {"To_close", Place::Closed, 1, 1, true},
        {"To_Operator", Place::ToOperator, 0, 1, true},
        {"To_Radist", Place::ToRadio, 1, 0, true},
        {"posadka", Place::Boarding, 1, 1, true},
        {"OtkazClienta", Place::ClientRefused, 1, 0, true},
        {"ToEnemyTaxi", Place::OtherService, 1, 1, false},
        {"To_PredvZakaz", Place::OnTimer, 1, 1, false},
    };
    // A key added to kStateActions without a row here stops the test, so its state and holders
    // can't go untested.
    ASSERT_EQ(std::size(cases), std::size(kStateActions)) << "every key of the card is here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each key starts from a freshly loaded order, so nothing set by the previous key can make
        // this one pass.
        TOrderModel m = Stored(Place::Search);
        ASSERT_TRUE(m.Choose(Key(c.action)));
        TZakazRecord r;
        m.WriteTo(r);
        EXPECT_EQ(r.ZakazPlace, c.place);
        EXPECT_EQ(r.V_OPERATOR, c.vOperator);
        EXPECT_EQ(r.V_RADIST, c.vRadist);
        // Compares addresses: looking up the stored state must lead back to the very table entry
        // that was chosen, so no two of these keys may share a state.
        EXPECT_EQ(&StateAction(c.place), &Key(c.action)) << "the state finds its key";

        // ToRadio is not the state of any of the keys a read-only card ignores (ToClient,
        // OtherService, OnTimer), so finding it unchanged below proves that the refused key stored
        // nothing.
        TOrderModel locked = Stored(Place::ToRadio, 0, true);
        EXPECT_EQ(locked.Choose(Key(c.action)), c.onReadOnly);
        if (!c.onReadOnly) {
            EXPECT_EQ(locked.place(), Place::ToRadio) << "an ignored key changes nothing";
        }
    }
}

TEST(OrderModel, ANewOrderSearchesAndATakenOffDriverSendsItBackToTheOperator) {
    TOrderModel m;
    m.StartNew(0, 0);
    EXPECT_TRUE(m.isNew());
    EXPECT_EQ(m.orderKey(), 0);
    // Moves the new order to another state first. Otherwise Search after the save could simply be
    // the state it started in.
    m.Choose(Key("To_Radist"));
    m.ChooseSave();  // OK saves a new order as searching
    EXPECT_EQ(m.place(), Place::Search);

    TOrderModel stored = Stored(Place::ToClient, 12);
    stored.ChooseSave();  // OK leaves a stored order's state alone
    EXPECT_EQ(stored.place(), Place::ToClient);
    // The driver is taken off before the order is sent to search again; the record written at the
    // end must then carry driver 0.
    stored.ClearDriver();
    // Both turns run on the same model, so each call must set the state and both holders afresh. A
    // pre-order gets OnTimer with 1 and 0 here, while the To_PredvZakaz key stores the same state
    // with 1 and 1.
    for (const bool preOrder : {false, true}) {
        stored.SearchAgain(preOrder);
        EXPECT_EQ(stored.place(), preOrder ? Place::OnTimer : Place::Search);
        EXPECT_EQ(stored.vOperator(), 1);
        EXPECT_EQ(stored.vRadist(), 0);
    }
    TZakazRecord r;
    // The order keeps key 41 through all these changes, so it is still the same stored order.
    stored.WriteTo(r);
    EXPECT_EQ(r.DRIVER, 0);
    EXPECT_EQ(r.UniKey, 41);
}

// ---- checks ----

TEST(OrderModel, TheFieldsChecksAskInTheirOrderAndOnlyWhereTheSettingsSay) {
    // An entry that passes every check under the strict settings. Each case below spoils a copy of
    // it, so a question that appears comes from that change alone.
    TOrderEntry fine;
    fine.streetFrom = QStringLiteral("Садовая ул.");
    fine.streetTo = QStringLiteral("Вокзальная площадь");
    fine.price = C(250);
    fine.zoneFrom = 3;
    // The zero price and start zone questions are both switched on here; the cases that expect
    // silence turn off controlZeroPrice or checkZone by name.
    const TCheckSettings strict{true, true, false};
    const QString zeroPrice = QStringLiteral("Не указана цена заказа. Сохранить?");
    const QString discount = QStringLiteral("Полная цена заказа меньше цены заказа со скидкой! Сохранить?");
    const QString predv = QStringLiteral("Не установлена дата начала предварительного заказа! Сохранить?");
    const QString zone = QStringLiteral("Не установлена стоянка Откуда! Сохранить?");
    struct Case {
        const char* what;
        // Gets copies of the entry and the settings, so a case lists only what differs and can't
        // affect the next one.
        std::function<void(TOrderEntry&, TCheckSettings&)> change;
        std::vector<QString> asked;
    } cases[] = {
        {"nothing to ask", [](TOrderEntry&, TCheckSettings&) {}, {}},
        {"a price of 0", [](TOrderEntry& e, TCheckSettings&) { e.price = {}; }, {zeroPrice}},
        {"a price of 0 the server allows",
         [](TOrderEntry& e, TCheckSettings& s) {
             e.price = {};
             s.controlZeroPrice = false;
         },
         {}},
        {"a price of 0 without a destination",
         [](TOrderEntry& e, TCheckSettings&) {
             // The price is 0 as before, but with no destination street there is no question: a
             // zero price is asked about only when the destination is filled in.
             e.price = {};
             e.streetTo.clear();
         },
         {}},
        {"a discount above the full price",
         [](TOrderEntry& e, TCheckSettings&) {
             // The full price of 200 is below the price of 250, which raises the question. The
             // full price is compared only for an order with a discount, so the base entry can
             // leave it unset.
             e.isDiscount = true;
             e.priceFull = C(200);
         },
         {discount}},
        {"a pre-order without its date", [](TOrderEntry& e, TCheckSettings&) { e.isPredv = true; }, {predv}},
        {"a pre-order with its date",
         [](TOrderEntry& e, TCheckSettings&) {
             e.isPredv = true;
             e.predvDateSet = true;
         },
         {}},
        {"no start zone", [](TOrderEntry& e, TCheckSettings&) { e.zoneFrom = 0; }, {zone}},
        {"no start zone the workplace allows",
         [](TOrderEntry& e, TCheckSettings& s) {
             e.zoneFrom = 0;
             s.checkZone = false;
         },
         {}},
        {"all at once, in order",
         [](TOrderEntry& e, TCheckSettings&) {
             e.price = {};
             e.isDiscount = true;
             // The price was just cleared to 0, so the full price has to be negative to be less
             // than it.
             e.priceFull = C(-1);
             e.isPredv = true;
             e.zoneFrom = 0;
         },
         {zeroPrice, discount, predv, zone}},
    };
    const TOrderModel m = Stored(Place::Search);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOrderEntry e = fine;
        TCheckSettings s = strict;
        c.change(e, s);
        const std::vector<TCardCheck> checks = m.EntryChecks(e, s);
        EXPECT_EQ(Texts(checks), c.asked);
        // All four are questions the user may answer by saving anyway; none of them stops the save
        // by itself.
        for (const TCardCheck& k : checks) EXPECT_EQ(k.kind, TCardCheck::Ask);
    }
}

TEST(OrderModel, AnExchangeOrderPassedOnStopsTheChecksAtOnce) {
    TZakazRecord rec;
    rec.UniKey = 9;
    rec.isOwn = false;
    rec.ZembaKey = 3;
    rec.ZakazPlace = Place::OtherService;
    TOrderModel m;
    m.Load(rec, false);
    TOrderEntry e;  // would be asked about its price and zone
    const std::vector<TCardCheck> checks = m.EntryChecks(e, TCheckSettings{true, true, false});
    // ASSERT rather than EXPECT, because the next line reads the first element. Exactly one check
    // also proves that the empty entry's price and zone questions were not added after the stop.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0],
              (TCardCheck{TCardCheck::Stop, QStringLiteral("Это чужой заказ, он уже был принят с биржи!")}));
}

TEST(OrderModel, TheDriverChecksAskAboutAnotherDriverAndKeepNoneOnAnExchangeOrder) {
    struct Case {
        const char* what;
        TZakazRecord rec;
        std::int32_t found;  // by the call sign typed
        // Who holds the order at the moment of the check: a driver key and a name. It may differ
        // from the driver in the loaded record, and empty means nobody.
        TDriverNow now;
        bool stateNeedsDriver;
        std::vector<TCardCheck> expected;
        std::int32_t driverAfter;
    };
    // By default this builds our own order with no exchange key. Only the two partner cases pass
    // the exchange state: with 0 the driver is refused, with 1 he is kept.
    auto rec = [](std::int32_t driver, int place, std::int32_t zemba = 0, bool own = true,
                  int zembaState = 4) {
        TZakazRecord r;
        r.UniKey = 41;
        r.DRIVER = driver;
        r.ZakazPlace = place;
        r.ZembaKey = zemba;
        r.isOwn = own;
        r.ZembaOrderState = zembaState;
        return r;
    };
    const QString petrov = QStringLiteral("Петров");
    // The loaded driver is weighed against the present one. With 12 loaded and 15 now, the card
    // asks about replacing; with none loaded and 15 now, it asks about taking the order away,
    // unless the order is closed. These questions leave the model's driver alone, while the two
    // exchange refusals reset it from 12 to 0.
    const Case cases[] = {
        {"the same driver", rec(12, Place::ToClient), 12, {12, petrov}, true, {}, 12},
        {"another driver took it",
         rec(12, Place::ToClient),
         12,
         {15, petrov},
         true,
         {{TCardCheck::Ask, QStringLiteral("Заказ взял другой водитель Петров. Заменить водителя?")}},
         12},
        {"a driver took it meanwhile",
         rec(0, Place::Search),
         0,
         {15, petrov},
         false,
         {{TCardCheck::Ask,
           QStringLiteral("Заказ успел взять другой водитель Петров. Отобрать заказ у водителя?")}},
         0},
        {"a closed order is not asked about", rec(0, Place::Closed), 0, {15, petrov}, false, {}, 0},
        {"a state that needs a driver",
         rec(0, Place::WithClient),
         0,
         {},
         true,
         {{TCardCheck::Tell, QStringLiteral("В заказе не выбран водитель.")}},
         0},
        {"our order on the exchange",
         rec(12, Place::Search, 3, true),
         12,
         {12, petrov},
         false,
         {{TCardCheck::Tell, QStringLiteral("Заказ находится на бирже, либо был возвращен с нее")}},
         0},
        {"a partner's order not accepted yet",
         rec(12, Place::Search, 3, false, 0),
         12,
         {12, petrov},
         false,
         {{TCardCheck::Tell, QStringLiteral("Примите заказ с биржи перед назначением водителя")}},
         0},
        {"a partner's order accepted", rec(12, Place::Search, 3, false, 1), 12, {12, petrov}, false, {}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOrderModel m;
        m.Load(c.rec, false);
        TOrderEntry e;
        // An order without a driver gets the call sign "0", which counts as none, so the question
        // about an unattached call sign stays out of these cases.
        e.callSign = QString::number(c.rec.DRIVER);
        EXPECT_EQ(m.DriverChecks(e, c.found, c.now, c.stateNeedsDriver), c.expected);
        // Read after DriverChecks, since that call may itself take the driver off the order.
        EXPECT_EQ(m.driver(), c.driverAfter);
    }
    // A call sign no driver answers to.
    TOrderModel m = Stored(Place::Search);
    TOrderEntry e;
    // The spaces around the number don't hide it: a call sign was entered but no driver was found
    // for it, so the card asks.
    e.callSign = QStringLiteral(" 27 ");
    EXPECT_EQ(Texts(m.DriverChecks(e, 0, {}, false)),
              std::vector<QString>{
                  QStringLiteral("В заказе установлен позывной, но не привязан водитель. Продолжить?")});
    e.callSign = QStringLiteral("0");
    EXPECT_TRUE(m.DriverChecks(e, 0, {}, false).empty());
}

TEST(OrderModel, AnHourlyOrderNamesEveryMissingFieldAtOnce) {
    // A time with a one-digit hour, such as 9:30, is accepted. The result is an empty string when
    // nothing is missing.
    THourPayEntry full{true, QStringLiteral("10:00"), true, QStringLiteral("9:30"), 100, 140};
    EXPECT_EQ(TOrderModel::HourPayProblems(full, true), QString());
    // Two different bad times: one was never filled in, the other has the right shape but an hour
    // past 23. Zero odometer readings count as not entered. Each problem adds its own line ending
    // in a line break, so one message can show them all.
    THourPayEntry empty{false, QStringLiteral("__:__"), false, QStringLiteral("25:00"), 0, 0};
    EXPECT_EQ(TOrderModel::HourPayProblems(empty, true),
              QStringLiteral("Не введена дата начала поездки\n"
                             "Неверно введено время начала поездки\n"
                             "Не введена дата конца поездки\n"
                             "Неверно введено время конца поездки\n"
                             "Не введены обязательные показания спидометра\n"));
    EXPECT_FALSE(TOrderModel::HourPayProblems(empty, false).contains(QStringLiteral("спидометра")))
        << "the odometer only where the server prices by it";
}

// ---- contract ----

TEST(OrderModel, APickedContractIsWeighedThenReplacesThePinCode) {
    const TOrderModel m = Stored(Place::Search);
    struct Case {
        const char* what;
        int type;
        // Type 0 needs a balance above zero. Type 1 adds the credit to the balance: -50 + 100
        // leaves 50 and is taken, -100 + 100 leaves 0 and asks, and 0.50 + 0 is too little and
        // asks as well. Type 2 is taken even at -1000.
        double balance, credit;
        TContractChoice expected;
    } cases[] = {
        {"prepaid with money", 0, 10, 0, TContractChoice::Take},
        {"prepaid without", 0, 0, 0, TContractChoice::NoFunds},
        {"credit within its limit", 1, -50, 100, TContractChoice::Take},
        {"credit of 0.50 rounds to nothing", 1, 0.50, 0, TContractChoice::AskCreditLimit},
        {"credit spent", 1, -100, 100, TContractChoice::AskCreditLimit},
        {"another type pays as it is", 2, -1000, 0, TContractChoice::Take},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.WeighContract(c.type, C(c.balance), C(c.credit)), c.expected) << c.what;

    TOrderModel taken = Stored(Place::Search);
    // Starts from an order that already has PIN 5 and contract 7, so both the replaced values and
    // the remembered ones can be seen in the record.
    taken.TakeContract(19);
    TZakazRecord r;
    taken.WriteTo(r);
    EXPECT_EQ(r.PIN, 0) << "a contract by hand drops the PIN code";
    EXPECT_EQ(r.Contract, 19);
    EXPECT_EQ(r.PINLoaded, 5) << "what was loaded is written beside it";
    EXPECT_EQ(r.ContractLoaded, 7);
    // Dropping the PIN takes the contract with it: the 19 picked above becomes 0 when the same
    // record is written again.
    taken.DropPin();
    taken.WriteTo(r);
    EXPECT_EQ(r.Contract, 0);
}

// ---- price ----

TEST(OrderModel, ThePriceTakesTheOrdersTariffDiscountAndClientCard) {
    TOrderModel m = Stored(Place::Search);
    TRateRecord rate;
    rate.UniKey = 4;
    // This limit also serves as the rate of the simple discount further down, where it takes 30
    // off 300.
    rate.MaxDiscountPercent = 10;
    rate.PriceRoundType = 0;
    m.SetRate(rate);

    TPriceInputs fields;
    fields.PRICE = C(300);
    // The discount flag is on from the start, yet the first price stays at 300: the flag alone
    // takes nothing off until there is a card, a simple discount or a VIP row.
    fields.isDiscount = true;
    fields.rate.MaxDiscountPercent = 99;  // the card's fields carry no tariff of their own
    EXPECT_EQ(m.Price(fields, false).PRICE, C(300)) << "no discount row and no card";

    // The card has key 8 and 20 percent: 300 - 60 = 240, with the full price kept at 300. It stays
    // on the model for the later prices, so they also show what outranks it.
    m.SetCard(8, 20);
    TPriceResult r = m.Price(fields, false);
    EXPECT_EQ(r.PRICE, C(240)) << "the client card's 20 %";
    EXPECT_EQ(r.PriceFull, C(300));

    fields.isEnabledDiscountSimple = true;
    r = m.Price(fields, false);
    // 300 - 30 = 270. The card's 20 percent is still set and would give 240, so the simple
    // discount replaces it rather than adding to it; the fields' 99 percent would have left 3.
    EXPECT_EQ(r.PRICE, C(270)) << "the simple discount is the tariff's 10 %, not the fields' 99";

    // The model holds the key of the VIP row, while its sum comes in with the fields: 300 - 50 =
    // 250. The simple discount and the card are both still set and neither is added.
    m.TakeVIPDiscount(6);
    fields.vipDiscount.found = true;
    fields.vipDiscount.DiscountSum = C(50);
    r = m.Price(fields, false);
    EXPECT_EQ(r.PriceFull, C(300));
    EXPECT_EQ(r.PRICE, C(250)) << "a VIP client's row comes before the simple discount";
    // Clears the VIP key 6 but leaves the client card and the tariff, so the record still carries
    // card 8 and rate 4.
    m.DropDiscounts();
    TZakazRecord rec;
    m.WriteTo(rec);
    EXPECT_EQ(rec.DiscountVIPKey, 0);
    EXPECT_EQ(rec.Card, 8);
    EXPECT_EQ(rec.Rate, 4);
}

}  // namespace
}  // namespace dorvik::desktop
