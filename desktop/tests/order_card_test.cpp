// The order card: opening a new and an existing order, the state keys, the checks before a
// save, the save road as the card drives it (one transaction, a failure keeps the card), the
// soft lock of another user, the address look-ups and the route editor.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Zemba.h"
#include "desktop/admin/form_action.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/geography/gpx_calc.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/card/pin_dialog.h"
#include "desktop/orders/card/route_editor.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/orders/offers.h"
#include "desktop/phones/routes_by_phone.h"
#include "desktop/phones/web_requests.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/db/call.h"
#include "platform/db/error.h"

namespace dorvik::desktop::test {
namespace {

// Fixture for the tests that run on each backend. A test hands onCard a function that plays the
// operator, then calls AddNewZakaz or EditZakaz; the card they open arrives in ui_.dialog and that
// function's return value becomes the card's result. Other dialogs raised meanwhile go to `other`.
// Tests that build a TFormAddZakaz on the stack drive it directly and need ui_.dialog just for the
// dialogs the card itself opens.
class OrderCardTest : public DesktopTest {
  protected:
    // A skip raised inside the base's SetUp returns from that function alone, so IsSkipped has to
    // be asked here before anything more is prepared. HowGetZoneByHouse is put to 1 before each
    // test, and the test of zones by house pattern runs with that value.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        Local().HowGetZoneByHouse = 1;
    }
    // The failure hook outlives the test that set it. One test installs a lambda that holds a
    // reference to a local vector, so the hook is emptied here, before the base tears down, or a
    // later save would call into a stack frame that is gone.
    void TearDown() override {
        SetOrderRoadFailureHook({});
        DesktopTest::TearDown();
    }
    // The office as user 1 (administrators) sees it.
    void open() {
        // The order matters: connect first, then load over that connection. Rows a test changes
        // through admin() before it calls open() are therefore in the reference data the card
        // works with, which the tariff and PIN tests rely on; settings in Server() are changed
        // after it, once the server's properties have been loaded.
        connectAs(1, 1);
        Refs().LoadServerProperties();
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // Drives every order card the road shows: `act` returns the card's result.
    void onCard(std::function<int(TFormAddZakaz&)> act) {
        // `act` is copied into the handler, but what it captured by reference is not: the handler
        // stays installed until ui_.dialog or onCard replaces it, so a test must not open another
        // card after the captured locals have ended. `other` is read when a dialog comes up, so
        // `act` may set and clear it half way through.
        ui_.dialog = [this, act](QDialog& d) {
            auto* card = qobject_cast<TFormAddZakaz*>(&d);
            if (!card)
                return other ? other(d) : int(QDialog::Rejected);
            // Counts showings, not orders: a card that comes back after a failed save goes through
            // here again and raises the number by one more.
            ++cardsShown;
            // show() alone does not wait for the card to become the active window. An `act` that
            // sends keystrokes calls Activate or ActivateAndWait itself, while one that only
            // triggers actions or reads fields can start at once.
            card->show();
            const int r = act(*card);
            card->hide();
            return r;
        };
    }
    // Presses a state key of the card and gives the result it left.
    static int press(TFormAddZakaz& c, const char* action) {
        // Accepted is 1 and Rejected is 0, so clearing the result first means that an Accepted
        // read below was set by this key and was not left by an earlier press on the same card, as
        // when the read-only test presses one state key after another.
        c.setResult(0);
        c.action(QLatin1String(action))->trigger();
        return c.result();
    }
    static void type(TFormAddZakaz& c, const QString& from, const QString& house, const QString& to) {
        // A trip that could not be typed is reported with the name of the widget that holds the
        // focus, which tells where the typing stopped. The failure is not fatal, so the caller
        // goes on.
        EXPECT_TRUE(TypeTrip(c, from, house, to)) << FocusName().toStdString();
    }
    // The route dialog (Ctrl+F5) opened and left with OK: the route takes the card's addresses
    // as its ends.
    void routeOfAddresses(TFormAddZakaz& c) {
        // The handler in force is put aside and given back at the end, so this can be called in
        // the middle of a test with its own `other`. It works only while onCard's handler is
        // installed, because that is what passes the route dialog on to `other`.
        const std::function<int(QDialog&)> was = other;
        other = [](QDialog& d) {
            return qobject_cast<TFormClear*>(&d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        EXPECT_TRUE(GoTo(c, QStringLiteral("STREETFROM")));
        // The keystroke opens the dialog, and the dialog is answered and closed before Press
        // returns. That is why the temporary handler can be taken away right after it, and why the
        // route is already in the card when this method ends.
        Press(&c, Qt::Key_F5, Qt::ControlModifier);
        other = was;
    }
    // The state key of the state the order is in: it keeps the state and runs the checks of a
    // save. Gives the result the card was left with.
    static int pressItsOwnStateKey(TFormAddZakaz& c) {
        // The key is looked up from the model's present place, so the same call serves orders in
        // different states, for example state 1 and state 15 in the exchange test. As in press, 0
        // means that the card was not accepted.
        return press(c, StateAction(c.model().place()).action);
    }
    // A button of the card clicked.
    static void push(TFormAddZakaz& c, const char* button) {
        EXPECT_TRUE(ClickOn(c, QLatin1String(button))) << button;
    }
    // The query must name its single value `n`, whether it is a COUNT, a MAX, a MIN or a plain
    // column; several tests use it to fetch a key or a state rather than a number of rows.
    long long count(const std::string& sql, const std::vector<db::Value>& args = {}) {
        return admin()->query(sql, args)["n"].asInt();
    }
    // Goes the whole road through a card, so onCard must have been given an `act` that fills the
    // card and ends it with a saving key. A refused save is reported as a non-fatal failure;
    // callers that cannot go on without a key assert on it themselves.
    std::int32_t addOrder(std::int32_t* key = nullptr) {
        std::int32_t k = 0;
        EXPECT_TRUE(
            AddNewZakaz(TPhoneRecord{}, QString(), k, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr));
        if (key)
            *key = k;
        return k;
    }
    // An order row of the card's defaults, written without a card.
    std::int32_t addOrderDirectly() {
        // RETURNING gives the key of this very row, so no second query has to guess it. Only
        // ZAKAZPLACE is set and the other columns keep their defaults, which leaves a test free to
        // fill a TZakazRecord by hand around the key or to open the row with EditZakaz.
        return static_cast<std::int32_t>(
            admin()->query("INSERT INTO base (ZAKAZPLACE) VALUES (1) RETURNING UniKey")["UniKey"].asInt());
    }
    // Answers the dialogs that are not order cards while onCard's handler is installed. When it is
    // empty such a dialog is rejected, so an unexpected one counts as cancelled and does not wait
    // for an operator.
    std::function<int(QDialog&)> other;
    int cardsShown = 0;
};

// ---- a new order ----

TEST_P(OrderCardTest, NewOrderIsSavedByF1WithEverythingThatBelongsToIt) {
    open();
    // Filled inside the card and compared with the saved order afterwards: the picker's first
    // service is whatever the directory lists first, so its key cannot be written down in advance.
    std::int32_t serviceKey = 0;
    // A tariff service and a requirement the caller asks for.
    std::vector<TCarRequirement> wanted(1);
    {
        // The requirement is looked up, not assumed: the lowest key in the table together with its
        // name. Marked as selected, it travels into AddNewZakaz as the last argument, and exactly
        // one selected requirement is expected back from the saved order.
        auto c = admin();
        db::Recordset r =
            c->query("SELECT UniKey, RequirementName FROM CarRequirements ORDER BY UniKey LIMIT 1");
        ASSERT_FALSE(r.empty()) << "the demo office has car requirements";
        wanted[0].RequireKey = r["UniKey"].asInt32();
        wanted[0].RequireName = QString::fromStdString(r["RequirementName"].asText());
        wanted[0].isSelected = true;
    }
    onCard([&](TFormAddZakaz& c) {
        EXPECT_FALSE(c.shown(QStringLiteral("OK")).visible)
            << "a new order is saved through a state key only";
        EXPECT_EQ(Held(c).PREDV_MIN, Server().ZakazPredvMinDef);
        EXPECT_EQ(Shows(c, QStringLiteral("ModuleTypeLabel")), QStringLiteral("Телефонный звонок"));
        // A start the directory does not know: no zone; the map's coordinates dropped.
        type(c, QStringLiteral("Заречная ул."), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        // Has to come after the trip is typed, so that coordinates found for the typed addresses
        // are dropped again; the query on the saved row counts on all four coordinates being 0.
        c.action(QStringLiteral("MapClearGeo"))->trigger();
        EXPECT_EQ(Held(c).ZONEFROM, 0);
        // A negative waiting time is typed on purpose: the order read back below has TIMETOCLIENT
        // 0, so -5 must not reach the row.
        EXPECT_TRUE(Retype(c, QStringLiteral("TIMETOCLIENT"), QStringLiteral("-5")));
        EXPECT_TRUE(Retype(c, QStringLiteral("PRICE"), QStringLiteral("180")));
        // A service and a fine as the pickers give them: the first of each list.
        other = [](QDialog&) { return int(QDialog::Accepted); };
        c.action(QStringLiteral("NewAdditionalService"))->trigger();
        c.action(QStringLiteral("FinesNew"))->trigger();
        other = nullptr;
        // Reading the first element of an empty vector would be undefined, so a picker that gave
        // nothing yields 0 here and the check for a key above 0 reports it after the save.
        serviceKey = Held(c).services.empty() ? 0 : Held(c).services[0].ServiceKey;
        // Comes after the addresses, since the route takes its ends from them. It yields the two
        // points checked later: type 1 for the start and type 6 for the end, the latter carrying
        // the destination street.
        routeOfAddresses(c);
        SaveShot(c, QStringLiteral("new_order"));
        return press(c, "findTaxi");
    });
    std::int32_t key = 0;
    // The function given to onCard runs inside this call. The key is written only through the
    // `key` argument, hence the check for a positive number before it is used to load the order.
    ASSERT_TRUE(
        AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, &wanted));
    ASSERT_GT(key, 0);
    // What follows is compared with the order as read back from the database, not with what the
    // card held, so a field lost on the way to the row or back shows up here.
    const std::optional<TZakazRecord> rec = LoadZakaz(key);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->ZakazPlace, 1);
    EXPECT_EQ(rec->V_OPERATOR, 1);
    EXPECT_EQ(rec->V_RADIST, 0);
    EXPECT_EQ(rec->TIMETOCLIENT, 0);
    EXPECT_EQ(rec->STREETFROM, QStringLiteral("Заречная ул."));
    EXPECT_EQ(rec->PRICE, db::Currency::FromDouble(180));
    EXPECT_FALSE(rec->DateBegin || rec->DateTaxiWait || rec->DateTaxiGo) << "empty event dates write nothing";
    // Zone 0 goes as NULL; unset coordinates as nothing (the row keeps its 0, "not set").
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM base WHERE UniKey = ? AND ZoneFrom IS NULL AND LatFrom = 0 AND "
              "LonFrom = 0 AND LatTo = 0 AND LonTo = 0",
              {key}),
        1);
    ASSERT_EQ(rec->route.size(), 2u);
    EXPECT_EQ(rec->route[0].TrackType, 1);
    EXPECT_EQ(rec->route[1].TrackType, 6);
    EXPECT_EQ(rec->route[1].Street, QStringLiteral("Садовая ул."));
    ASSERT_EQ(rec->services.size(), 1u);
    EXPECT_GT(serviceKey, 0);
    EXPECT_EQ(rec->services[0].ServiceKey, serviceKey);
    ASSERT_EQ(rec->fines.size(), 1u);
    // The flags are added up because the record's requirement list may carry entries that are not
    // selected; its length alone would not tell how many the caller asked for.
    int selected = 0;
    for (const TCarRequirement& r : rec->requirements) selected += r.isSelected ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

TEST_P(OrderCardTest, AFailedSaveLeavesNoOrderAndGivesTheCardBackWithTheInput) {
    open();
    // The four tables a save of this order can add rows to: the order, its route, its services and
    // its requirement links. Equal counts before and after show that nothing of a broken save
    // stayed behind, whichever step had already written.
    const long long orders = count("SELECT COUNT(*) AS n FROM base");
    const long long routes = count("SELECT COUNT(*) AS n FROM ComplexTrack");
    const long long services = count("SELECT COUNT(*) AS n FROM ZakazOtherServices");
    const long long links = count("SELECT COUNT(*) AS n FROM OrderRequirementLink");
    // The save calls the hook with the name of the step it is at. The exception at "requirements"
    // stands for a database error in the middle of the transaction. The hook is not removed after
    // the first failure, so a second attempt in this test would fail in the same way.
    SetOrderRoadFailureHook([](std::string_view step) {
        if (step == "requirements")
            throw db::DbError("the disk is full");
    });
    std::vector<TCarRequirement> wanted(1);
    wanted[0].RequireKey = static_cast<std::int32_t>(count("SELECT MIN(UniKey) AS n FROM CarRequirements"));
    wanted[0].isSelected = true;
    // The same function is called for both showings of the card. The first fills and saves; the
    // second finds the card given back after the error, checks the input and leaves with Rejected.
    // Without that refusal the save would meet the hook again and the card would keep returning.
    int pass = 0;
    onCard([&](TFormAddZakaz& c) {
        ++pass;
        if (pass == 1) {
            type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
            EXPECT_TRUE(Retype(c, QStringLiteral("PLACE"), QStringLiteral("у подъезда")));
            other = [](QDialog&) { return int(QDialog::Accepted); };  // the picker's first service
            c.action(QStringLiteral("NewAdditionalService"))->trigger();
            other = nullptr;
            routeOfAddresses(c);
            return press(c, "findTaxi");
        }
        // Back in the card after the failure, with what the operator typed.
        EXPECT_EQ(Shows(c, QStringLiteral("STREETFROM")), QStringLiteral("Вокзальная площадь"));
        EXPECT_EQ(Shows(c, QStringLiteral("PLACE")), QStringLiteral("у подъезда"));
        EXPECT_EQ(Held(c).services.size(), 1u);
        return int(QDialog::Rejected);
    });
    std::int32_t key = 0;
    EXPECT_FALSE(
        AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, &wanted));
    // Two showings exactly: the first attempt and the card given back once. One would mean that
    // the failed save threw the operator's input away.
    EXPECT_EQ(pass, 2);
    EXPECT_TRUE(ui_.saw(QStringLiteral("the disk is full")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM base"), orders);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ComplexTrack"), routes);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZakazOtherServices"), services);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM OrderRequirementLink"), links);
}

// ---- another user's lock ----

TEST_P(OrderCardTest, AnOrderLockedByAnotherUserOpensReadOnlyOrNotAtAll) {
    open();
    onCard([](TFormAddZakaz& c) {
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        return press(c, "findTaxi");
    });
    const std::int32_t key = addOrder();
    // A connection of its own for the other user, and a local name that hides the fixture's
    // `other` for the rest of this test. TOrderRoad keeps only the raw pointer, so this handle has
    // to live until the last LockZakaz call made with `theirs`.
    auto other = admin();
    const TOrderRoad theirs{other.get(), 2};
    ASSERT_EQ(LockZakaz(theirs, key), TLockResult::Granted);
    // Taken after the order was saved and locked, so its own history rows are already counted and
    // a later difference can only come from the attempts to open and change it.
    const long long history = count("SELECT COUNT(*) AS n FROM HISTORY WHERE BaseKey = ?", {key});

    // With this setting off a locked order is not shown at all. The counter is set back first
    // because saving the order above has already shown one card.
    Server().isOpenLockedZakaz = false;
    cardsShown = 0;
    EXPECT_FALSE(EditZakaz(key, false));
    EXPECT_EQ(cardsShown, 0);

    Server().isOpenLockedZakaz = true;
    std::vector<int> results;
    onCard([&](TFormAddZakaz& c) {
        EXPECT_TRUE(c.model().isReadOnly());
        EXPECT_FALSE(c.shown(QStringLiteral("OK")).enabled);
        // Every state action but the one named below is pressed on the read-only card. The results
        // are collected and judged after EditZakaz has returned; a single Accepted would mean that
        // a state key got past the lock.
        for (const TStateAction& a : kStateActions) {
            if (QLatin1String(a.action) == QLatin1String("Zaferzhka_taxi"))
                continue;  // needs an accepted order
            results.push_back(press(c, a.action));
        }
        SaveShot(c, QStringLiteral("read_only_order"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(EditZakaz(key, false));
    for (int r : results) EXPECT_NE(r, int(QDialog::Accepted));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM HISTORY WHERE BaseKey = ?", {key}), history)
        << "nothing was written";
    // The other user still holds his lock.
    EXPECT_EQ(LockZakaz(RoadFromDM(), key), TLockResult::Refused);
    // The same user asking again is granted his own lock, while the request made through the
    // card's own road just before was refused. Together they show that the read-only visit neither
    // took the lock over nor released it.
    EXPECT_EQ(LockZakaz(theirs, key), TLockResult::Granted);
}

// ---- the checks ----

TEST_P(OrderCardTest, QuestionsAreAllAskedAndEachRefusalKeepsTheCardOpen) {
    open();
    // The two settings switch on the questions about a zero price and about a missing start zone;
    // the third question comes from the pre-order without a date. They are set after open(), which
    // loads the server's properties.
    Server().isControlZeroPrice = true;
    Local().isCheckZone = true;
    const QString zero = QStringLiteral("Не указана цена заказа. Сохранить?");
    const QString predv = QStringLiteral("Не установлена дата начала предварительного заказа! Сохранить?");
    const QString zone = QStringLiteral("Не установлена стоянка Откуда! Сохранить?");
    struct Case {
        const char* name;
        bool sayYes;
        bool accepted;
    } cases[] = {{"every question answered Yes saves", true, true}, {"No to them refuses", false, false}};
    for (const Case& k : cases) {
        ui_.messages.clear();
        // One answer serves all the questions of a case. The lambda holds `k` by reference and is
        // replaced at the start of each round, before the next card is opened.
        ui_.answer = [&](const QString&, const QString&) { return k.sayYes ? int(Ui::Yes) : int(Ui::No); };
        // A pre-order stored without its date.
        TZakazRecord rec;
        rec.UniKey = addOrderDirectly();
        rec.ZakazPlace = proc::ZakazPlace::Search;
        rec.isPredv = true;
        rec.Rate = 1;
        TFormAddZakaz c;
        c.OpenExisting(rec, false);
        ASSERT_TRUE(ActivateAndWait(&c));
        EXPECT_TRUE(Enter(c, QStringLiteral("STREETFROM"), QStringLiteral("Нет такой")));
        EXPECT_TRUE(Enter(c, QStringLiteral("STREETTO"), QStringLiteral("Садовая ул.")));
        EXPECT_TRUE(Retype(c, QStringLiteral("PRICE"), QStringLiteral("0")));
        // Preconditions of the three questions: a pre-order, no date for it and no start zone.
        // Were one of them filled in by the card, its question would rightly stay away and the
        // checks below would blame the wrong thing.
        ASSERT_TRUE(Held(c).isPredv);
        ASSERT_FALSE(Held(c).PREDV_DATETIME);
        ASSERT_EQ(Held(c).ZONEFROM, 0);
        // Yes to everything saves, No keeps the card. In both cases all three texts must have been
        // put, so the first No must not cut the remaining questions short.
        const int r = press(c, "findTaxi");
        EXPECT_EQ(r == QDialog::Accepted, k.accepted) << k.name;
        // Two and more refusals in one pass: every question was still put.
        EXPECT_TRUE(ui_.saw(zero)) << k.name;
        EXPECT_TRUE(ui_.saw(predv)) << k.name;
        EXPECT_TRUE(ui_.saw(zone)) << k.name;
    }
}

TEST_P(OrderCardTest, ExchangeOrdersRefuseADriver) {
    open();
    // Three situations of an order with a driver already bound: our own order still on the
    // exchange, a partner's order not accepted yet (exchange state 0), and a partner's order in
    // state 15 that was accepted (exchange state 1). Each has its own message, and `state` decides
    // which state key the card is tried with.
    struct Case {
        std::int32_t zembaKey;
        bool own;
        std::int32_t zembaState;
        int state;
        const char* message;
    } cases[] = {
        {7, true, 1, 1, "Заказ находится на бирже, либо был возвращен с нее"},
        {7, false, 0, 1, "Примите заказ с биржи перед назначением водителя"},
        {7, false, 1, 15, "Это чужой заказ, он уже был принят с биржи!"},
    };
    for (const Case& k : cases) {
        ui_.messages.clear();
        // An order of the exchange as the road loads it, a driver bound to it.
        TZakazRecord rec;
        rec.UniKey = addOrderDirectly();
        rec.ZembaKey = k.zembaKey;
        rec.isOwn = k.own;
        rec.ZembaOrderState = k.zembaState;
        rec.DRIVER = 3;
        rec.ZakazPlace = k.state;
        TFormAddZakaz c;
        c.OpenExisting(rec, false);
        c.show();
        EXPECT_NE(pressItsOwnStateKey(c), QDialog::Accepted) << k.message;
        EXPECT_TRUE(ui_.saw(QString::fromUtf8(k.message))) << k.message;
        // In state 1 the refusal also takes the driver off the card: driver 3 becomes 0 and the
        // call sign field shows "0". The order in state 15 is left out of this check, so nothing
        // is said here about its driver.
        if (k.state != 15) {
            EXPECT_EQ(c.model().driver(), 0);
            EXPECT_EQ(Shows(c, QStringLiteral("TAXINUM")), QStringLiteral("0"));
        }
    }
}

// A partner's order taken from the exchange keeps the exchange as its source, and the
// card's source button shows the exchange's view of it; our own published order and a
// phone order open nothing.
TEST_P(OrderCardTest, AnOrderTakenFromTheExchangeShowsTheExchangesView) {
    open();
    // The partner's order is put on the exchange first and then accepted through P_Zemba, as the
    // program would do it. The procedure creates the row in `base`, which is found by its exchange
    // key; the assertion after the query stops the test if the acceptance made no order.
    admin()->exec(
        "INSERT INTO ZembaOrder (OrderId, ZembaExchange, ZembaOrderState, Publisher, DATEIN, WriteTime, "
        "PRICE, "
        "CarrierType, CityId, StreetFrom, StreetTo, ClientPhone) "
        "VALUES (7951, 1, 0, 77, ?, ?, 250, 1, 77, 'Тверская ул.', 'Арбат ул.', '')",
        {db::Value(db::Now()), db::Value(db::Now())});
    admin()->execute(db::Call("P_Zemba")
                         .set("@R", proc::P_Zemba::Accepted)
                         .set("@ZembaOrderState", 1)
                         .set("@OrderId", 7951)
                         .set("@Command", 0)
                         .set("@ZembaExchange", 1));
    const std::int32_t foreign = static_cast<std::int32_t>(
        count("SELECT UniKey AS n FROM base WHERE ZembaKey = 7951 AND ZembaExchange = 1"));
    ASSERT_NE(foreign, 0);
    onCard([](TFormAddZakaz& c) {
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        return press(c, "findTaxi");
    });
    const std::int32_t phone = addOrder();
    ASSERT_NE(phone, 0);
    // A phone order dressed up as our own published one: the exchange as its source and an
    // exchange key, but isOwn set. The source button must be visible for it too, yet a click on it
    // must open no exchange view.
    admin()->exec("UPDATE base SET ModuleType = 5, ZembaKey = 7952, isOwn = 1 WHERE UniKey = ?",
                  {db::Value(phone)});

    struct Case {
        std::int32_t order;
        bool viewShown;
    };
    for (const Case& k : {Case{foreign, true}, Case{phone, false}}) {
        int views = 0;
        // Counts the exchange views and rejects whatever dialog comes. It refers to `views` of
        // this round, so it is set anew for each order before the card is opened.
        other = [&](QDialog& d) {
            if (qobject_cast<TFormZembaZakaz*>(&d))
                ++views;
            return int(QDialog::Rejected);
        };
        bool visible = false;
        onCard([&](TFormAddZakaz& c) {
            visible = c.shown(QStringLiteral("SpeedButtonShowSourceOrder")).visible;
            if (visible)
                push(c, "SpeedButtonShowSourceOrder");
            return int(QDialog::Rejected);
        });
        EditZakaz(k.order, true);
        EXPECT_TRUE(visible) << k.order;
        EXPECT_EQ(views, k.viewShown ? 1 : 0) << k.order;
    }
    EXPECT_EQ(count("SELECT ModuleType AS n FROM base WHERE UniKey = ?", {db::Value(foreign)}), 5);
    // Looking at the exchange's view must not queue a command for the order. The check of
    // ModuleType before it shows in the same way that the partner's order still has the exchange
    // as its source.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZembaCommand WHERE OrderId = 7951"), 0);
}

TEST_P(OrderCardTest, ADriverWhoTookTheOrderMeanwhileIsAskedAbout) {
    open();
    onCard([](TFormAddZakaz& c) {
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        return press(c, "findTaxi");
    });
    const std::int32_t key = addOrder();
    // Two working drivers with call signs.
    auto a = admin();
    // Two drivers are needed, ordered by key so that both backends pick the same ones: the first
    // is the one the dispatcher names, the second the one who takes the order behind his back.
    db::Recordset drivers =
        a->query("SELECT UniKey, TaxiNum, FA FROM DRIVERS WHERE TaxiNum > 0 ORDER BY UniKey LIMIT 2");
    ASSERT_EQ(drivers.recordCount(), 2u);
    drivers.first();
    const std::int32_t mine = drivers["UniKey"].asInt32();
    const int mySign = drivers["TaxiNum"].asInt32();
    drivers.next();
    const std::int32_t theirs = drivers["UniKey"].asInt32();

    struct Case {
        bool typeSign;  // the card binds its own driver by call sign
        const char* question;
    } cases[] = {{true, "Заказ взял другой водитель "}, {false, "Заказ успел взять другой водитель "}};
    for (const Case& k : cases) {
        // The round before left the other driver bound in the row. Clearing it here makes each
        // card open on an order that is still free.
        a->exec("UPDATE base SET Driver = NULL WHERE UniKey = ?", {key});
        ui_.messages.clear();
        ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
        // The record is read before the other driver is written, so the card works from a stale
        // copy. The conflict can therefore be seen only by a save that looks at the row again.
        const std::optional<TZakazRecord> rec = LoadZakaz(key);
        ASSERT_TRUE(rec);
        TFormAddZakaz c;
        c.OpenExisting(*rec, false);
        ASSERT_TRUE(ActivateAndWait(&c));
        // The driver's application takes the order while the card is open.
        a->exec("UPDATE base SET Driver = ? WHERE UniKey = ?", {theirs, key});
        // Typing the call sign binds the first driver to the card, while "0" leaves it without
        // one. The two questions differ by exactly this: another driver instead of the one named,
        // or a driver where the card has none.
        EXPECT_TRUE(
            Retype(c, QStringLiteral("TAXINUM"), k.typeSign ? QString::number(mySign) : QStringLiteral("0")));
        EXPECT_NE(pressItsOwnStateKey(c), QDialog::Accepted) << k.question;
        EXPECT_TRUE(ui_.saw(QString::fromUtf8(k.question))) << k.question;
        // Answering No keeps the card open with the driver the dispatcher chose; the one found in
        // the row is not copied into it.
        if (k.typeSign) {
            EXPECT_EQ(c.model().driver(), mine);
        }
    }
}

// A driver takes the order from his application (the drivers' server writes the take); the
// dispatcher opens it and presses F8 with the call sign field in focus: the order goes on
// with its driver. So does an order taken before takes recorded the call sign.
TEST_P(OrderCardTest, ADispatchersSaveOfAnOrderADriverTookKeepsTheDriver) {
    open();
    auto a = admin();
    // Drivers with a ban are left out, as a ban could stop either the take or the save for reasons
    // that have nothing to do with this test.
    db::Recordset d = a->query(
        "SELECT UniKey, TaxiNum FROM DRIVERS WHERE TaxiNum > 0 AND BanReason IS NULL ORDER BY UniKey LIMIT "
        "1");
    ASSERT_FALSE(d.empty());
    const long long driver = d["UniKey"].asInt(), callSign = d["TaxiNum"].asInt();
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "the take recorded the call sign" : "an older take without it");
        const std::int32_t key = addOrderDirectly();
        a->execute(db::Call("P_Drivers_Actions")
                       .set("@R", proc::P_Drivers_Actions::TakeOrder)
                       .set("@Driver", driver)
                       .set("@Zakaz", key));
        // Makes the row look like a take from before call signs were written: the driver stays,
        // the call sign is 0. The card must still show the sign, which it can then get only from
        // the driver.
        if (!recorded)
            a->exec("UPDATE base SET TAXINUM = 0 WHERE UniKey = ?", {key});
        ASSERT_EQ(count("SELECT Driver AS n FROM base WHERE UniKey = ?", {key}), driver);
        ui_.messages.clear();
        QString shown;
        onCard([&](TFormAddZakaz& c) {
            Activate(&c);
            // Read before any key is sent, so it is the sign the card found by itself on opening
            // and not one that entering or leaving the field produced.
            shown = Shows(c, QStringLiteral("TAXINUM"));
            EXPECT_TRUE(GoTo(c, QStringLiteral("TAXINUM")));
            c.setResult(0);
            Press(&c, Qt::Key_F8);
            return c.result();
        });
        EXPECT_TRUE(EditZakaz(key, false));
        EXPECT_EQ(shown, QString::number(callSign));
        // The text after << is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();
        db::Recordset row = a->query("SELECT ZAKAZPLACE, Driver, TAXINUM, LOCKBAS FROM base WHERE UniKey = ?",
                                     {db::Value(key)});
        // F8 moves the order to state 8 with the driver and his call sign unchanged, including the
        // case where the row held 0 before. LOCKBAS back at 0 shows that the editing lock is given
        // up once the save is done.
        EXPECT_EQ(row["ZAKAZPLACE"].asInt(), 8);
        EXPECT_EQ(row["Driver"].asInt(), driver);
        EXPECT_EQ(row["TAXINUM"].asInt(), callSign);
        EXPECT_EQ(row["LOCKBAS"].asInt(), 0);
    }
}

TEST_P(OrderCardTest, ADelayAddsWholeMinutesOnceTheDriverHasAccepted) {
    open();
    // With acceptance, 10 minutes plus the 7 typed into the dialog give 17, and the note goes into
    // the remarks, after a line break if there was text already. Without it the action asks
    // nothing and leaves 10 minutes and the remarks alone.
    struct Case {
        bool accepted;
        const char* other;
        const char* expect;
        int minutes;
    } cases[] = {
        {true, "", "Задержка такси +7 мин.", 17},
        {true, "позвонить", "позвонить\nЗадержка такси +7 мин.", 17},
        {false, "", "", 10},  // no acceptance date: nothing happens
    };
    for (const Case& k : cases) {
        // An order the driver accepted carries its acceptance date.
        TZakazRecord rec;
        rec.UniKey = addOrderDirectly();
        rec.ZakazPlace = proc::ZakazPlace::Search;
        if (k.accepted)
            rec.DateBegin = db::DateTime::FromCivil(2026, 12, 14);
        TFormAddZakaz c;
        c.OpenExisting(rec, false);
        ASSERT_TRUE(ActivateAndWait(&c));
        EXPECT_TRUE(Retype(c, QStringLiteral("TIMETOCLIENT"), QStringLiteral("10")));
        EXPECT_TRUE(Retype(c, QStringLiteral("OTHER"), QString::fromUtf8(k.other)));
        int asked = 0;
        QString shown;
        // The card lives on the stack and is never passed through ui_.dialog, so the handler is
        // set directly and only has to know the dialog that asks for the minutes.
        ui_.dialog = [&](QDialog& d) {
            auto* t = qobject_cast<TAddTimeToTaxi*>(&d);
            if (!t)
                return int(QDialog::Rejected);
            ++asked;
            EXPECT_TRUE(ActivateAndWait(t));
            // Selecting the present value first makes the typed 7 replace it; otherwise the digit
            // would be added to the number the dialog opens with and the sum of 17 would be wrong.
            t->AddTime->setFocus();
            t->AddTime->selectAll();
            Type(t, QStringLiteral("7"));
            shown = t->AddTime->text();
            return int(QDialog::Accepted);
        };
        c.action(QStringLiteral("Zaferzhka_taxi"))->trigger();
        EXPECT_EQ(asked, k.accepted ? 1 : 0);
        if (k.accepted) {
            EXPECT_EQ(shown, QStringLiteral("7")) << "the dialog asks whole minutes";
        }
        EXPECT_EQ(Held(c).TIMETOCLIENT, k.minutes);
        EXPECT_EQ(Held(c).OTHER, QString::fromUtf8(k.expect));
        if (k.accepted) {
            EXPECT_EQ(c.model().place(), proc::ZakazPlace::TaxiDelayed);
        }
    }
}

// ---- addresses ----

TEST_P(OrderCardTest, ZonePriceAddsBothZonesAndBothStreetsSurcharges) {
    {
        // All the figures are written before open(), which loads the reference data the price is
        // worked out from. The surcharges 7, 11, 3 and 5 are different numbers, so a missing or
        // doubled one can be told from the total.
        auto a = admin();
        a->exec("UPDATE Zone SET AddSum = 7 WHERE UniKey = 1");
        a->exec("UPDATE Zone SET AddSum = 11 WHERE UniKey = 2");
        a->exec("UPDATE COD_STREET SET AddSum = 3 WHERE NAME_STREET = 'Вокзальная площадь' AND Zone = 1");
        a->exec("UPDATE COD_STREET SET AddSum = 5 WHERE NAME_STREET = 'Советская ул.' AND Zone = 2");
        // Prices of the test's own, not the demo's coefficients.
        a->exec("UPDATE ZONERANGE SET Price = 150 WHERE ZoneFrom = 1 AND ZoneTo = 2");
        a->exec("UPDATE ZONERANGE SET Price = 250.5 WHERE ZoneFrom = 1 AND ZoneTo = 3");
    }
    // The card's tariff: a factor and a sum of its own.
    admin()->exec("UPDATE Rates SET base_price = 1.5, base_sum_add = 10 WHERE UniKey = 1");
    open();
    // For zone 3 the sum is 250.5 × 1.5 = 375.75, plus 10, 7 and 3, which makes 395.75. For zone
    // 99 there is no row in the price matrix, and then the result is an empty amount rather than
    // the surcharges alone.
    const struct {
        std::int32_t zoneTo;
        db::Currency price;
    } cases[] = {
        {2, db::Currency::FromDouble(261)},                       // 150 × 1.5 + 10 + 7 + 11 + 3 + 5
        {3, db::Currency::FromDouble(250.5 * 1.5 + 10 + 7 + 3)},  // a street not in that zone adds nothing
        {99, db::Currency{}},                                     // no matrix row
    };
    for (const auto& k : cases) {
        // An order stored between the two streets and zones, in the card's tariff.
        TZakazRecord rec;
        rec.UniKey = addOrderDirectly();
        rec.ZakazPlace = proc::ZakazPlace::Search;
        rec.Rate = 1;
        rec.STREETFROM = QStringLiteral("Вокзальная площадь");
        rec.STREETTO = QStringLiteral("Советская ул.");
        rec.ZONEFROM = 1;
        rec.ZONETO = k.zoneTo;
        TFormAddZakaz c;
        c.OpenExisting(rec, false);
        // The factor 1.5 and the added 10 belong to tariff 1. If the card fell back to another
        // tariff, the amounts below would differ for that reason, so this is settled first.
        ASSERT_EQ(c.model().rate().UniKey, 1);
        EXPECT_EQ(c.ZonePrice(), k.price) << k.zoneTo;
    }
}

TEST_P(OrderCardTest, LeavingTheHouseTakesTheZoneOfItsPattern) {
    open();
    TFormAddZakaz c;
    c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    c.show();
    // For this street the odd houses 5 and 7 fall into zone 2 and the even house 4 into zone 1.
    // "12а" goes with 12, so a letter after the number does not keep the pattern from matching.
    struct Case {
        const char* house;
        std::int32_t zone;
    } cases[] = {{"5", 2}, {"4", 1}, {"7", 2}, {"12а", 1}};
    ASSERT_TRUE(ActivateAndWait(&c));
    const auto zoneShown = [&c] {
        // The zone box shows the zone's name; the zone list names each zone once.
        const QString name = Shows(c, QStringLiteral("zonefrom"));
        // Goes from the shown name back to a key by walking the zone list, and gives 0 when no
        // zone has that name. This way the key the card holds and the name the operator reads are
        // checked against the same number.
        db::Recordset& z = Refs().ref("Zone");
        for (std::size_t i = 0; i < z.recordCount(); ++i)
            if (QString::fromStdString(z.row(i)[z.columnIndex("NAMEZONE")].asText()) == name)
                return z.row(i)[z.columnIndex("UniKey")].asInt32();
        return 0;
    };
    for (const Case& k : cases) {
        // The street is entered again in each round, so the zone is found from the street and
        // house together and not from what the previous house left.
        EXPECT_TRUE(Enter(c, QStringLiteral("STREETFROM"), QStringLiteral("Ленина ул.")));
        EXPECT_TRUE(Enter(c, QStringLiteral("HOUSEFROM"), QString::fromUtf8(k.house)));
        EXPECT_EQ(Held(c).ZONEFROM, k.zone) << k.house;
        EXPECT_EQ(zoneShown(), k.zone) << k.house;
        EXPECT_EQ(Shows(c, QStringLiteral("GeoRegionFrom")),
                  k.zone == 1 ? QStringLiteral("Центральный(Вокзал)") : QStringLiteral("Центральный(Центр)"));
    }
    // An empty street clears the coordinates and shows them red.
    EXPECT_TRUE(Enter(c, QStringLiteral("STREETFROM"), QString()));
    EXPECT_TRUE(Enter(c, QStringLiteral("HOUSEFROM"), QStringLiteral("5")));
    // The card has just held a street with a zone, so leaving the street empty has to undo it: the
    // latitude returns to 0, its label is blank instead of showing a zero, and the caption turns
    // red.
    EXPECT_EQ(Held(c).LatFrom, 0);
    EXPECT_TRUE(Shows(c, QStringLiteral("LabelLatFrom")).isEmpty());
    EXPECT_TRUE(c.shown(QStringLiteral("LabelLatStr")).style.contains(QStringLiteral("red")));
}

// ---- the route ----

TEST_P(OrderCardTest, AnUnchangedRouteIsNotWrittenAgain) {
    open();
    onCard([this](TFormAddZakaz& c) {
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        routeOfAddresses(c);
        return press(c, "findTaxi");
    });
    const std::int32_t key = addOrder();
    // The highest key of the route's rows. Rows deleted and written again would get new, higher
    // keys even if their contents and number stayed the same, so comparing this value tells a
    // rewrite from no write.
    const long long before = count("SELECT MAX(UniKey) AS n FROM ComplexTrack WHERE Zakaz = ?", {key});
    std::vector<std::string> steps;
    // Here the hook is used as a recorder: it throws nothing, and the save runs through while the
    // names of its steps are collected. No step called "route" may be among them.
    SetOrderRoadFailureHook([&](std::string_view s) { steps.emplace_back(s); });
    // Starts as true, the value that fails, so the check after the save also notices if the card
    // was never shown and nothing was read from it.
    bool changed = true;
    onCard([&](TFormAddZakaz& c) {
        EXPECT_EQ(Held(c).route.size(), 2u);
        changed = Held(c).writeRoute;
        SaveShot(c, QStringLiteral("existing_order_route"));
        c.setResult(0);
        push(c, "OK");
        return c.result();
    });
    ASSERT_TRUE(EditZakaz(key, false));
    EXPECT_FALSE(changed);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "route"), 0);
    EXPECT_EQ(count("SELECT MAX(UniKey) AS n FROM ComplexTrack WHERE Zakaz = ?", {key}), before);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ComplexTrack WHERE Zakaz = ?", {key}), 2);
}

TEST_P(OrderCardTest, EscAsksOnlyAboutAChangedCard) {
    open();
    Local().CloseFormZakaz = 1;
    // An untouched card closes without a question, even though the prepared answer is No. After an
    // edit the question is put, and then No keeps the card on the screen and Yes closes it.
    struct Case {
        bool edit;
        int answer;
        bool asked;
        bool closed;
    } cases[] = {{false, Ui::No, false, true}, {true, Ui::No, true, false}, {true, Ui::Yes, true, true}};
    for (const Case& k : cases) {
        ui_.messages.clear();
        ui_.answer = [&](const QString&, const QString&) { return k.answer; };
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ASSERT_TRUE(ActivateAndWait(&c));
        if (k.edit) {
            EXPECT_TRUE(Retype(c, QStringLiteral("PLACE"), QStringLiteral("x")));
        }
        Press(&c, Qt::Key_Escape);
        EXPECT_EQ(ui_.saw(QStringLiteral("Закрыть карточку заказа без сохранения?")), k.asked);
        // Visibility is the measure here: the card was shown directly and not run as a dialog by
        // the order road, so no return value tells whether it closed.
        EXPECT_EQ(c.isVisible(), !k.closed);
    }
}

// ---- the taximeter, saved routes and the caller's client card ----

TEST_P(OrderCardTest, TheTaximetersTotalGoesIntoThePriceOfAnExistingOrder) {
    open();
    admin()->exec("INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, Phone, DateIn, Rate) VALUES (1, 1, '', ?, 1)",
                  {db::Value(db::Now())});
    const auto key = static_cast<std::int32_t>(count("SELECT MAX(UniKey) AS n FROM base"));
    // One stored calculation row with 12.5 units and a sum of 250. The expectation further down
    // adds the landing price to 250 itself, so the row's sum is taken as it stands and is not
    // multiplied by the 12.5.
    admin()->exec("INSERT INTO GPXCalc (Zakaz, GPXCalcType, CountElement, Summa) VALUES (?, 3, 12.5, 250)",
                  {db::Value(key)});
    const std::optional<TZakazRecord> rec = LoadZakaz(key);
    ASSERT_TRUE(rec);
    TFormAddZakaz c;
    c.OpenExisting(*rec, false);
    c.show();
    ASSERT_TRUE(c.shown(QStringLiteral("TabTaximeter")).visible);
    const TPriceInputs in = c.PriceFields();
    // The sum is optional, and a new order must have none at all rather than a zero. It is
    // asserted here before it is dereferenced.
    ASSERT_TRUE(in.taximeterSum.has_value());
    EXPECT_EQ(in.taximeterSum->units,
              db::Currency::FromDouble(250).units + c.model().rate().PriceLanding.units)
        << "the rows and the tariff's landing price";

    // A new order has no calculation rows: nothing of the taximeter joins its price.
    TFormAddZakaz fresh;
    fresh.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    fresh.show();
    EXPECT_FALSE(fresh.PriceFields().taximeterSum.has_value());
}

TEST_P(OrderCardTest, AChosenSavedRouteFillsBothAddresses) {
    open();
    TPhoneRecord caller;
    caller.Phone = QStringLiteral("89035550101");
    // Given just the number, this finds the caller's directory entry and fills in its key. The
    // saved route is attached to that key, and it has to be in the table before the card opens and
    // reads the caller's routes.
    ASSERT_TRUE(FillPhoneRecord(&caller));
    admin()->exec(
        "INSERT INTO ROUTES_BY_PHONE (PhoneKey, OrderCount, StreetFrom, HouseFrom, StreetTo, HouseTo, "
        "GeoRegionFrom, "
        "GeoRegionTo, LatFrom, LonFrom, LatTo, LonTo) VALUES (?, 3, 'Садовая ул.', '7', 'Вокзальная "
        "площадь', '1', 1, 1, "
        "55.75, 37.61, 55.76, 37.62)",
        {db::Value(caller.PhoneKey)});
    TFormAddZakaz c;
    c.OpenNew(caller, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    ASSERT_TRUE(ActivateAndWait(&c));
    ASSERT_TRUE(c.shown(QStringLiteral("TabAddresses")).visible);
    EXPECT_EQ(Shows(c, QStringLiteral("PCOther")), QStringLiteral("TabAddresses"))
        << "a new order shows the caller's routes first";
    // The operator goes into the list of routes and double-clicks the one.
    ASSERT_TRUE(GoTo(c, QStringLiteral("MainGrid")));
    // The list is reached as the operator reaches it, through the focus, and is then handled as a
    // plain item view. The single row expected next is the route inserted above.
    auto* grid = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QRect row = grid->visualRect(grid->model()->index(0, 0));
    // A double click is a press and a release followed by the double-click event, so Click comes
    // first and this event after it. The positions are those of the viewport, since that is the
    // widget of an item view that receives the mouse.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(row.center()),
                      QPointF(grid->viewport()->mapToGlobal(row.center())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    Click(grid->viewport(), row.center());
    QApplication::sendEvent(grid->viewport(), &twice);
    QApplication::processEvents();
    EXPECT_EQ(Shows(c, QStringLiteral("STREETFROM")), QStringLiteral("Садовая ул."));
    EXPECT_EQ(Shows(c, QStringLiteral("HOUSEFROM")), QStringLiteral("7"));
    EXPECT_EQ(Shows(c, QStringLiteral("STREETTO")), QStringLiteral("Вокзальная площадь"));
    EXPECT_EQ(Shows(c, QStringLiteral("HOUSETO")), QStringLiteral("1"));
    // Not just the four address texts but the stored coordinates as well come over, so the card
    // does not depend on looking up the addresses again.
    EXPECT_DOUBLE_EQ(Held(c).LatFrom, 55.75);
    EXPECT_DOUBLE_EQ(Held(c).LonTo, 37.62);
}

TEST_P(OrderCardTest, ACallersClientCardIsOfferedOncePerNewCard) {
    open();
    TPhoneRecord caller;
    caller.Phone = QStringLiteral("89161234567");
    ASSERT_TRUE(FillPhoneRecord(&caller));
    ASSERT_EQ(caller.CardCount, 1);
    int asked = 0;
    ui_.answer = [&](const QString&, const QString& text) {
        // The comparison gives 0 or 1, so only the question about the bound card is counted; the
        // answer is Yes to whatever is asked.
        asked += text.contains(QStringLiteral("привязана карта, добавить в заказ?"));
        return int(Ui::Yes);
    };
    {
        // Shown, hidden and shown again: asked once.
        TFormAddZakaz c;
        c.OpenNew(caller, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        for (int i = 0; i < 2; ++i) {
            c.show();
            QApplication::processEvents();  // the question is posted once the card stands
            c.hide();
        }
        EXPECT_EQ(asked, 1);
        // The card's key from the caller's record is now the order's. The second showing in the
        // loop must not put the question again, although the form has been hidden in between.
        EXPECT_EQ(c.model().cardKey(), caller.CardKey) << "Yes puts the card into the order";
    }
    // Two cards: only told, none chosen.
    admin()->exec(
        "INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, PhoneKey) VALUES "
        "('7702', 0, 0, 1, 0, ?)",
        {db::Value(caller.PhoneKey)});
    TFormAddZakaz two;
    // `caller` is passed as it was filled before the second card existed, yet the message speaks
    // of 2 cards. The number is thus counted afresh and not taken from the record's CardCount.
    two.OpenNew(caller, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    two.show();
    QApplication::processEvents();
    two.hide();
    EXPECT_TRUE(ui_.saw(QStringLiteral("К номеру телефона привязано несколько карт 2")));
    EXPECT_EQ(two.model().cardKey(), 0);
    // Still the one question from the first form: with several cards the operator is informed and
    // the order gets none of them, so its card key stays 0.
    EXPECT_EQ(asked, 1);
}

// ---- the operator's keys ----

// What of a shown card a user cannot read: a field, caption, button or tab title outside the
// card or clipped by its panel, or drawn narrower (or lower) than its text.
QStringList CutWidgets(QWidget& card) {
    // Collects one line for each fault, so a failing check names all the faults of a tab at once;
    // an empty list means that none was found. Two things are tested: whether the widget lies
    // within its parents, and whether its text fits its size.
    QStringList cut;
    for (QWidget* w : card.findChildren<QWidget*>()) {
        // Visibility relative to the card leaves out what sits on tabs that are not in front, so
        // the function says nothing about them and has to be run once per tab. Child windows have
        // their own place on the screen and are not measured.
        if (!w->isVisibleTo(&card) || w->isWindow())
            continue;
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!field && !label && !button)
            continue;
        // A line edit inside a combo box or spin box is its owner's.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) ||
                                            qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        // Unnamed widgets are reported by their class, so that the message still gives a hint
        // where to look.
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QString text = label ? label->text() : button ? button->text() : QString();
        const QString what = name + QStringLiteral(" \"") + text + QLatin1Char('"');
        // Within every panel that holds it: a scroll area's viewport, a squeezed panel and the
        // card itself clip what lies outside them.
        const QRect place(w->mapTo(&card, QPoint(0, 0)), w->size());
        bool inside = true;
        // Climbs from the direct parent up to and including the card, comparing rectangles in the
        // card's coordinates. For example, a button 30 pixels high at y 700 ends at row 729, while
        // a card 728 high ends at row 727, so it is reported.
        for (QWidget* p = w->parentWidget(); p && inside; p = p == &card ? nullptr : p->parentWidget())
            inside = QRect(p->mapTo(&card, QPoint(0, 0)), p->size()).contains(place);
        if (!inside) {
            cut << what + QStringLiteral(" out of sight");
            continue;
        }
        // Entry fields arrive here with an empty text and are done: for them it is enough to be in
        // sight. The size checks below are for labels and buttons.
        if (text.isEmpty())
            continue;
        // A label that wraps may be as narrow as it likes; what counts is whether its height holds
        // the lines the text takes at the present width.
        if (label && label->wordWrap()) {
            if (w->height() < label->heightForWidth(w->width()))
                cut << what + QStringLiteral(" %1 lower than its lines").arg(w->height());
            continue;
        }
        const QSize need = w->sizeHint();
        const bool pushed = qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w);
        // A push button's hint has a minimum width of the style's; its text is what must fit.
        const int needWidth = pushed ? w->fontMetrics().horizontalAdvance(text) + 6 : need.width();
        // The height is held to the smaller of the hint and one line of the font. With a hint of
        // 24 and a font 16 high, a widget of 18 passes, as its text is still whole, and one of 15
        // does not.
        if (w->width() < needWidth || w->height() < std::min(need.height(), w->fontMetrics().height()))
            cut << what + QStringLiteral(" %1x%2 < %3x%4")
                              .arg(w->width())
                              .arg(w->height())
                              .arg(needWidth)
                              .arg(need.height());
    }
    // Group titles and column titles.
    for (QGroupBox* g : card.findChildren<QGroupBox*>())
        if (g->isVisibleTo(&card) && g->width() < g->fontMetrics().horizontalAdvance(g->title()) + 12)
            cut << g->objectName() + QStringLiteral(" \"") + g->title() + QStringLiteral("\" title cut");
    for (QHeaderView* h : card.findChildren<QHeaderView*>()) {
        // Row headers and headers without a model have no titles to lose. The section width is
        // then compared with the title's width plus 8 pixels of margin, and hidden or untitled
        // columns are passed over.
        if (!h->isVisibleTo(&card) || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        for (int i = 0; i < h->count(); ++i) {
            const QString title = h->model()->headerData(i, Qt::Horizontal).toString();
            if (h->isSectionHidden(i) || title.isEmpty())
                continue;
            if (h->sectionSize(i) < h->fontMetrics().horizontalAdvance(title) + 8)
                cut << h->parentWidget()->objectName() + QStringLiteral(" column \"") + title +
                           QStringLiteral("\" %1 < %2")
                               .arg(h->sectionSize(i))
                               .arg(h->fontMetrics().horizontalAdvance(title) + 8);
        }
    }
    return cut;
}

// With DORVIK_SHOTS naming a folder: the card, and under a real display (Xvfb with a window
// manager) the whole screen with the card on it.
void ShotOfCard(TFormAddZakaz& c, const QString& name) {
    SaveShot(c, name);
    const QString dir = qEnvironmentVariable("DORVIK_SHOTS");
    // Only a real X11 display has a screen worth keeping; on other platforms the picture of the
    // card alone, already stored above, has to do.
    if (dir.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    c.raise();
    c.activateWindow();
    // Raising and activating are requests to the window manager. These rounds of events give it
    // time to bring the card to the front before the whole screen is grabbed.
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name +
                                                         QStringLiteral("_screen.png"));
}

// Each shown tab of the card's tab widgets in turn, opened by a click on its title, with
// `check` run on each.
void OnEveryTab(TFormAddZakaz& c, const std::function<void(const QString&)>& check) {
    // The titles are addressed by strip name and running number, for example PCOtherTitles0. The
    // first number that does not exist ends a strip, while a hidden tab is merely passed over, so
    // the tabs after it are still visited.
    for (const char* strip : {"PCOtherTitles", "PC_ClientsTitles"})
        for (int i = 0;; ++i) {
            const QString title = QLatin1String(strip) + QString::number(i);
            // Taken before the click and not refreshed: the caption handed to `check` comes from
            // here, whereas whether the title is now checked has to be asked again after the
            // click.
            const TFormAddZakaz::TShown shown = c.shown(title);
            if (!shown.exists)
                break;
            if (!shown.visible)
                continue;
            EXPECT_TRUE(ClickOn(c, title)) << title.toStdString();
            QApplication::processEvents();
            EXPECT_TRUE(c.shown(title).checked) << title.toStdString() << ": the title opens its tab";
            check(shown.text);
        }
}

// At the size the office's settings give (908x728), and on a whole 1366x768 screen under a
// title bar and a task bar, a new and an existing order's card show every field, caption,
// button and tab whole, on every tab, with nothing to scroll.
TEST_P(OrderCardTest, AtTheOfficesSizesEveryFieldCaptionButtonAndTabIsInSightAndWhole) {
    open();
    const std::int32_t existing = addOrderDirectly();
    // Gives the bare order a caller who is in the directory, so that the existing card is measured
    // with a phone number and a known client in it.
    admin()->exec(
        "UPDATE base SET Phone = '89161234567', PhoneKey = (SELECT UniKey FROM BLACKLIST WHERE NUMTEL = "
        "'89161234567') WHERE UniKey = ?",
        {db::Value(existing)});
    // Taken off the height of 768, this leaves a card of 1366x698. That is lower than the 728 of
    // the first size, so the second size is tried for its small height as well as for its width.
    constexpr int kWindowManagerShare = 70;
    for (const QSize size : {QSize(908, 728), QSize(1366, 768 - kWindowManagerShare)}) {
        SCOPED_TRACE(size.width());
        // Written before the card is made, because the card takes its size from these settings
        // when it opens; the first expectation inside confirms it.
        Local().ZakazWindowWidth = size.width();
        Local().ZakazWindowHeight = size.height();
        for (const bool isNew : {true, false}) {
            SCOPED_TRACE(isNew ? "new" : "existing");
            int checked = 0;
            onCard([&](TFormAddZakaz& c) {
                EXPECT_EQ(c.size(), size) << "the card opens at the settings' size";
                // If the layout asked for more than 908x728 as its minimum, Qt would enlarge the
                // window or squeeze its contents, whatever the settings say.
                EXPECT_LE(c.minimumSizeHint().width(), 908);
                EXPECT_LE(c.minimumSizeHint().height(), 728);
                Activate(&c);
                // The new card gets a known caller by typing, the existing one through its row, so
                // the measurements cover a filled caller part in both.
                if (isNew) {
                    EXPECT_TRUE(GoTo(c, QStringLiteral("CLIENTTEL")));
                    Type(&c, QStringLiteral("89161234567"));
                }
                if (isNew)
                    ShotOfCard(c,
                               QStringLiteral("order_card_new_%1x%2").arg(size.width()).arg(size.height()));
                OnEveryTab(c, [&](const QString& tab) {
                    EXPECT_EQ(CutWidgets(c).join(QStringLiteral("; ")).toStdString(), std::string())
                        << tab.toStdString();
                    ++checked;
                    if (size.width() == 908 && !isNew)
                        ShotOfCard(c, QStringLiteral("order_card_existing_") +
                                          Shows(c, QStringLiteral("PCOther")) + QLatin1Char('_') +
                                          Shows(c, QStringLiteral("PC_Clients")));
                });
                return int(QDialog::Rejected);
            });
            if (isNew) {
                std::int32_t k = 0;
                AddNewZakaz(TPhoneRecord{}, QString(), k, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
            } else {
                EditZakaz(existing, false);
            }
            // Guards against an empty success: if no tab were found, no check would run and
            // nothing would fail. The counter belongs to one card, so each combination of size and
            // kind has to reach ten.
            EXPECT_GE(checked, 10) << "the tabs of the card were looked at";
        }
    }
}

// On "Час./км" each tariff figure stands right after its caption and the pairs stand apart:
// read along the line they had run together ("мин.:300 руб.мин. вкл.:10час:600 руб.").
TEST_P(OrderCardTest, TheHourAndKmTabKeepsEachFigureWithItsCaptionAndThePairsApart) {
    open();
    std::vector<QString> line;
    onCard([&](TFormAddZakaz& c) {
        c.resize(908, 728);
        Activate(&c);
        // The tab opened by its title; read as a layout: its figures and their captions side by side.
        for (int i = 0; c.shown(QStringLiteral("PCOtherTitles") + QString::number(i)).exists; ++i) {
            const QString title = QStringLiteral("PCOtherTitles") + QString::number(i);
            if (Shows(c, title) == QStringLiteral("Час./км")) {
                EXPECT_TRUE(ClickOn(c, title));
            }
        }
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        // Confirms that the right title was found and clicked. The positions measured next mean
        // something only on the tab that is in front and has been laid out.
        EXPECT_EQ(Shows(c, QStringLiteral("PCOther")), QStringLiteral("TabHourPay"));
        const auto* tab = c.findChild<QWidget*>(QStringLiteral("TabHourPay"));
        std::vector<const QLabel*> figures;
        for (const char* name :
             {"MinHourPrice1", "MinutesIncluded1", "HourPrice1", "OneKmHourPrice1", "MaxKm1", "KmIncluded1"})
            figures.push_back(tab->findChild<QLabel*>(QLatin1String(name)));
        // A caption is recognised by its buddy link to the figure, not by its name or place. That
        // link is what has to be kept when a caption is renamed or moved.
        auto captionOf = [&](const QLabel* figure) -> const QLabel* {
            for (const QLabel* l : tab->findChildren<QLabel*>())
                if (l->buddy() == figure)
                    return l;
            return nullptr;
        };
        // Carries the end of the figure before, to measure the gap to the next caption; -1 says
        // that there is none yet, so the first pair has no such check. The figures must therefore
        // be listed from left to right.
        int lastEnd = -1;
        for (const QLabel* f : figures) {
            const QLabel* caption = captionOf(f);
            if (!caption) {
                // An ASSERT cannot be used in a function that returns a value, so the failure is
                // recorded by hand and the loop goes on with the next figure.
                ADD_FAILURE() << "no caption for " << f->objectName().toStdString();
                continue;
            }
            EXPECT_FALSE(f->text().isEmpty()) << f->objectName().toStdString();
            line.push_back(caption->text() + QLatin1Char(' ') + f->text());
            // Measured to the end of the text, not to the edge of the label, since a stretched
            // label would hide a gap. A figure has to begin 2 to 10 pixels after its caption's
            // text, and the next caption at least 12 after the figure's, so a pair is visibly
            // closer than its neighbours.
            const int captionEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
            EXPECT_GE(f->x() - captionEnd, 2) << caption->text().toStdString();
            EXPECT_LE(f->x() - captionEnd, 10) << caption->text().toStdString();
            if (lastEnd >= 0) {
                EXPECT_GE(caption->x() - lastEnd, 12) << caption->text().toStdString();
            }
            lastEnd = f->x() + f->fontMetrics().horizontalAdvance(f->text());
        }
        return int(QDialog::Rejected);
    });
    std::int32_t k = 0;
    AddNewZakaz(TPhoneRecord{}, QString(), k, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    // One entry is added for each figure that has a caption, so six shows that the tab was really
    // opened and that no figure was passed over.
    EXPECT_EQ(line.size(), 6u);
}

// A card made larger or smaller is the size the next card opens with; the setting follows it,
// and the program writes it when it closes.
TEST_P(OrderCardTest, TheNextCardOpensAtTheSizeTheLastWasClosedWith) {
    open();
    Local().ZakazWindowWidth = 908;
    Local().ZakazWindowHeight = 728;
    std::vector<QSize> opened;
    // The size is noted before it is changed: the first entry is what the settings gave, the
    // second, from the next card, is what this one left behind.
    onCard([&](TFormAddZakaz& c) {
        opened.push_back(c.size());
        c.resize(1000, 650);
        // Under a window manager the new size comes back with its answer.
        for (int i = 0; i < 100 && c.size() != QSize(1000, 650); ++i)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return int(QDialog::Rejected);
    });
    std::int32_t k = 0;
    AddNewZakaz(TPhoneRecord{}, QString(), k, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    // The card was left with Rejected, so the size is remembered whether or not the order is
    // saved.
    EXPECT_EQ(Local().ZakazWindowWidth, 1000);
    EXPECT_EQ(Local().ZakazWindowHeight, 650);
    onCard([&](TFormAddZakaz& c) {
        opened.push_back(c.size());
        ShotOfCard(c, QStringLiteral("order_card_as_last_closed_1000x650"));
        return int(QDialog::Rejected);
    });
    EditZakaz(addOrderDirectly(), false);
    // Asserted before the two elements are read; it fails if one of the calls opened no card.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QSize(908, 728));
    EXPECT_EQ(opened[1], QSize(1000, 650)) << "an existing order's card too";
}

// Esc closes the card from every field, the call sign where an existing order starts
// included; nothing is written.
TEST_P(OrderCardTest, EscClosesTheCardFromEveryField) {
    open();
    onCard([](TFormAddZakaz& c) {
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        return press(c, "findTaxi");
    });
    const std::int32_t key = addOrder();
    const long long history = count("SELECT COUNT(*) AS n FROM HISTORY WHERE BaseKey = ?", {key});
    QString startedIn;
    bool closed = false;
    onCard([&](TFormAddZakaz& c) {
        EXPECT_TRUE(ActivateAndWait(&c));
        if (QWidget* f = QApplication::focusWidget())
            startedIn = f->objectName();
        // Neither Accepted nor Rejected, so it can be told from both. Only closing by Esc replaces
        // it, and the value returned is then the one with which the card really ended.
        c.setResult(-1);
        Press(&c, Qt::Key_Escape);
        closed = !c.isVisible();
        return c.result();
    });
    EXPECT_FALSE(EditZakaz(key, false));
    EXPECT_EQ(startedIn, QStringLiteral("TAXINUM"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM HISTORY WHERE BaseKey = ?", {key}), history);

    // A new card for each field, as Esc closes it. The loop takes in text boxes, lists and the
    // time field, which could use the key for themselves before the card sees it.
    for (const char* field : {"TAXINUM", "STREETFROM", "HOUSEFROM", "STREETTO", "CLIENTTEL", "PRICE",
                              "TIMETOCLIENT", "PLACE", "OTHER", "Rate", "ZakazExitType1", "Predv_Time"}) {
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        EXPECT_TRUE(ActivateAndWait(&c));
        if (!c.shown(QLatin1String(field)).enabled) {
            // The pre-order's time opens with the pre-order's box.
            ASSERT_TRUE(GoTo(c, QStringLiteral("isPredv"))) << field;
            // The text is given explicitly because KeyText has none for the space bar. The box
            // that is ticked here enables Predv_Time, which otherwise could not take the focus.
            Press(&c, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        }
        ASSERT_TRUE(GoTo(c, QLatin1String(field))) << field;
        Press(&c, Qt::Key_Escape);
        EXPECT_FALSE(c.isVisible()) << field;
    }
}

// "Сов" completes to "Советская ул." in the street box: the first Enter takes the name and
// goes on to the house, so "12" is the house.
TEST_P(OrderCardTest, EnterTakesTheCompletedStreetAndGoesOnToTheHouse) {
    open();
    struct Case {
        const char* typed;
        const char* street;
    } cases[] = {{"Сов", "Советская ул."}, {"ле", "Ленина ул."}, {"Ленина ул.", "Ленина ул."}};
    for (const Case& k : cases) {
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        EXPECT_TRUE(ActivateAndWait(&c));
        const struct {
            const char* street;
            const char* house;
        } ends[] = {{"STREETFROM", "HOUSEFROM"}, {"STREETTO", "HOUSETO"}};
        // Both address pairs are filled on the same card, so the destination is tried while the
        // start already holds a completed street.
        for (const auto& e : ends) {
            ASSERT_TRUE(GoTo(c, QLatin1String(e.street)));
            Type(&c, QString::fromUtf8(k.typed));
            Press(&c, Qt::Key_Return);
            EXPECT_EQ(FocusName(), QLatin1String(e.house)) << k.typed << " " << e.street;
            // Typed into whatever has the focus. If the first Enter had merely closed the list of
            // suggestions, these digits would be added to the street, and both comparisons below
            // would show it.
            Type(&c, QStringLiteral("12"));
            EXPECT_EQ(Shows(c, QLatin1String(e.street)), QString::fromUtf8(k.street)) << k.typed;
            EXPECT_EQ(Shows(c, QLatin1String(e.house)), QStringLiteral("12")) << k.typed;
        }
    }
}

// After a local number is erased, the letter that switches the box to free text stays.
TEST_P(OrderCardTest, ALetterTypedIntoAnErasedLocalNumberStays) {
    open();
    // These four settings decide how the phone box masks a number. They are set after open() so
    // that they hold for the cards made below, and the number of local digits varies with each
    // round.
    Server().isPhoneDontUseMask = false;
    Server().PhoneFederalPrefix = "8";
    Server().PhoneInternationalPrefix = "+";
    for (int digits : {5, 6, 7}) {
        Server().NumPhoneDigits = digits;
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ASSERT_TRUE(GoTo(c, QStringLiteral("CLIENTTEL")));
        // The box in focus, as the keys reach it: its mask is what the operator types into.
        auto* box = qobject_cast<TMaskEdit*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr);
        // Cuts the number to the local length: with 5 digits "55512" is typed, with 7 the whole
        // "5551234". The assertion after it makes sure that the box did switch to a mask, or
        // erasing it would prove nothing.
        Type(&c, QStringLiteral("5551234").left(digits));
        ASSERT_FALSE(box->EditMask().isEmpty()) << digits << ": a local number is masked";
        // Twelve is more than the seven digits of the longest number with room for the mask's
        // separators; further Backspaces in an empty box must do no harm.
        for (int i = 0; i < 12; ++i) Press(&c, Qt::Key_Backspace);
        ASSERT_TRUE(Shows(c, QStringLiteral("CLIENTTEL")).isEmpty()) << digits;
        Type(&c, QStringLiteral("xyz"));
        EXPECT_EQ(Shows(c, QStringLiteral("CLIENTTEL")), QStringLiteral("xyz")) << digits;
        // The letters must survive and the mask must be gone. A first letter swallowed while the
        // box changes over would leave "yz".
        EXPECT_TRUE(box->EditMask().isEmpty()) << digits;
    }
}

// A PIN's contract pays by non-cash: the contract's default tariff loads after the PIN and
// the order is stored non-cash with its contract and code.
TEST_P(OrderCardTest, APinOrderIsSavedNonCashAfterItsContractsTariffLoads) {
    // Done before open(), so the tariffs the card loads all say that payment is not clearing. The
    // contract's tariff thus pulls towards cash, and the order has to stay non-cash in spite of
    // it.
    admin()->exec("UPDATE Rates SET isClearing = 0");
    open();
    const db::Recordset contract = admin()->query(
        "SELECT C.UniKey, C.RateDefault, L.OrgName FROM Contracts C JOIN LegalPerson L ON L.UniKey = "
        "C.LegalPerson "
        "WHERE C.Num = '12/26'");
    ASSERT_FALSE(contract.empty());
    ASSERT_FALSE(contract["RateDefault"].isNull())
        << "the contract's tariff is what cleared the payment kind";
    bool nonCash = false;
    QString company, tariff;
    // Plays the operator in the PIN dialog and gives back the result that Enter left in it. If the
    // dialog did not accept the code, this would not be Accepted and the card would go on without
    // a contract.
    other = [](QDialog& d) {
        auto* pin = qobject_cast<TFormSelectPIN*>(&d);
        if (!pin)
            return int(QDialog::Rejected);
        EXPECT_TRUE(ActivateAndWait(pin));
        pin->PINEdit->setFocus();
        Type(pin, QStringLiteral("123456"));
        Press(pin, Qt::Key_Return);
        return pin->result();
    };
    onCard([&](TFormAddZakaz& c) {
        Activate(&c);
        type(c, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"), QStringLiteral("Садовая ул."));
        EXPECT_TRUE(Retype(c, QStringLiteral("PRICE"), QStringLiteral("300")));
        EXPECT_TRUE(GoTo(c, QStringLiteral("STREETFROM")));
        // The PIN dialog opens and ends within this keystroke, so the values read next are the
        // card's state after the contract and its tariff have been applied.
        Press(&c, Qt::Key_F2, Qt::ControlModifier);
        nonCash = Held(c).isClearing;
        company = Shows(c, QStringLiteral("LegalPersonName"));
        tariff = Shows(c, QStringLiteral("Rate"));
        // The PIN dialog was the active window. The card has to be made active again so that F1
        // finds it and its shortcuts.
        Activate(&c);
        c.setResult(0);
        Press(&c, Qt::Key_F1);
        return c.result();
    });
    const std::int32_t key = addOrder();
    ASSERT_GT(key, 0);
    EXPECT_TRUE(nonCash);
    EXPECT_EQ(company, QString::fromStdString(contract["OrgName"].asText()));
    db::Recordset row =
        admin()->query("SELECT isClearing, Contract, PIN, Rate FROM base WHERE UniKey = ?", {key});
    EXPECT_EQ(row["isClearing"].asInt(), 1);
    // The row must carry the contract, the code and the contract's own tariff together with the
    // clearing mark. Checking just the mark would let an order through that has lost its contract.
    EXPECT_EQ(row["Contract"].asInt(), contract["UniKey"].asInt());
    EXPECT_FALSE(row["PIN"].isNull());
    EXPECT_EQ(row["Rate"].asInt(), contract["RateDefault"].asInt());
}

// "Найти контрагента" weighs the picked contract's limit plus balance rounded to whole roubles:
// 0.60 left on a post-paid contract without credit is taken without the limit question, 0.50
// (rounded half to even) or nothing left asks it and No keeps the card without the contract,
// Yes takes it, and a prepaid one with nothing is refused.
TEST_P(OrderCardTest, APickedContractIsWeighedByItsRoundedLimitAndBalance) {
    open();
    // Here 1 puts a contract out of use. All are switched off first and the one under test is
    // switched on with 0 in each round, so the picker has this one to stand on.
    admin()->exec("UPDATE Contracts SET ContractEnabled = 1");
    const std::int32_t key = static_cast<std::int32_t>(
        admin()->query("SELECT UniKey FROM Contracts WHERE Num = '12/26'")["UniKey"].asInt());
    ASSERT_GT(key, 0);
    const char* const limit = "Кредитный лимит договора превышен";
    const char* const funds = "Недостаточно средств на балансе";
    // Worked through: 0 + 0.60 rounds to 1 and passes in silence; 0.50 rounds to the even 0 and is
    // questioned, like a plain 0; -1000 + 1000 is 0 too, and Yes lets it pass. For type 0 the
    // credit of 5000 does not help a balance of 0, and Yes does not either.
    const struct {
        int type;
        const char* balance;
        const char* credit;
        int answer;
        const char* asked;
        bool taken;
    } cases[] = {
        {1, "0.60", "0", Ui::No, nullptr, true}, {1, "0.50", "0", Ui::No, limit, false},
        {1, "0", "0", Ui::No, limit, false},     {1, "-1000", "1000", Ui::Yes, limit, true},
        {0, "0", "5000", Ui::Yes, funds, false},
    };
    for (const auto& k : cases) {
        admin()->exec("UPDATE Contracts SET ContractEnabled = 0, ContractType = ?, CurBalance = " +
                          std::string(k.balance) + ", CreditSum = " + k.credit + " WHERE UniKey = ?",
                      {k.type, key});
        ui_.messages.clear();
        ui_.answer = [&k](const QString&, const QString&) { return k.answer; };
        other = [key](QDialog& d) {
            auto* host = qobject_cast<TFormClear*>(&d);
            if (!host)
                return int(QDialog::Rejected);
            EXPECT_EQ(host->MainPanel->findChild<ListFrame*>()->currentKey(), key) << "the one in force";
            return int(QDialog::Accepted);
        };
        // Starts as -1, which is neither the contract's key nor the 0 of a card without one, so a
        // card that never ran cannot be mistaken for either outcome.
        std::int32_t contract = -1;
        bool nonCash = false;
        onCard([&](TFormAddZakaz& c) {
            Activate(&c);
            c.action(QStringLiteral("FindLegalPerson"))->trigger();
            contract = c.model().contract();
            nonCash = Held(c).isClearing;
            return int(QDialog::Rejected);
        });
        std::int32_t order = 0;
        AddNewZakaz(TPhoneRecord{}, QString(), order, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        const std::string what = std::to_string(k.type) + " " + k.balance + "+" + k.credit;
        EXPECT_EQ(contract, k.taken ? key : 0) << what;
        EXPECT_EQ(nonCash, k.taken) << what;
        // This compares pointers, not texts. It works because the table was filled from these same
        // two variables; a row with its own copy of the words would not match.
        EXPECT_EQ(ui_.saw(QString::fromUtf8(limit)), k.asked == limit) << what;
        EXPECT_EQ(ui_.saw(QString::fromUtf8(funds)), k.asked == funds) << what;
    }
}

// The route dialog, opened with Ctrl+F5 and closed with OK on an order of three points,
// changes nothing when nothing was edited in it; an edited price of a point changes that
// point and the order's price as the route's total, nothing else.
TEST_P(OrderCardTest, TheRouteDialogChangesOnlyWhatWasEditedInIt) {
    open();
    // The order's price is 250, while its points add up to 0 + 150 + 200 = 350. The difference is
    // deliberate: a dialog that worked out the total on closing without an edit would turn 250
    // into 350 and be found out.
    const db::Recordset ins = admin()->query(
        "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, StreetFrom, HouseFrom, StreetTo, HouseTo, ZoneFrom, "
        "ZoneTo, PRICE, Rate, "
        "LPSrc, Phone, DateIn) VALUES (1, 1, 'Ленина ул.', '10', 'Садовая ул.', '3', 2, 4, 250, 1, 1, '', ?) "
        "RETURNING UniKey",
        {db::Value(db::Now())});
    const std::int32_t key = ins["UniKey"].asInt32();
    admin()->exec(
        "INSERT INTO ComplexTrack (Zakaz, Position, Street, House, TrackType, Price) VALUES (?, 1, 'Ленина "
        "ул.', '10', 1, 0)",
        {key});
    admin()->exec(
        "INSERT INTO ComplexTrack (Zakaz, Position, Street, House, MStreetbegin, MStreetEnd, TrackType, "
        "Price) "
        "VALUES (?, 2, 'Советская ул.', '10', 'Ленина ул.', 'Советская ул.', 2, 150)",
        {key});
    admin()->exec(
        "INSERT INTO ComplexTrack (Zakaz, Position, Street, House, MStreetbegin, MStreetEnd, TrackType, "
        "Price) "
        "VALUES (?, 3, 'Садовая ул.', '3', 'Советская ул.', 'Садовая ул.', 6, 200)",
        {key});
    // Read in the order of position, so that the comparison also says which point holds which
    // price and not just which prices exist.
    auto prices = [&] {
        std::vector<double> p;
        db::Recordset r =
            admin()->query("SELECT Price FROM ComplexTrack WHERE Zakaz = ? ORDER BY Position", {key});
        for (r.first(); !r.eof(); r.next()) p.push_back(r["Price"].asDouble());
        return p;
    };
    auto orderPrice = [&] {
        return admin()->query("SELECT PRICE FROM base WHERE UniKey = ?", {key})["PRICE"].asDouble();
    };
    // The highest key before any editing. If points were deleted and inserted again instead of
    // updated, it would grow.
    const long long lastRow = count("SELECT MAX(UniKey) AS n FROM ComplexTrack");

    struct Case {
        const char* name;
        const char* typedPrice;  // into the last point's price cell; none: OK at once
        std::vector<double> route;
        double price;
    } cases[] = {{"nothing edited", nullptr, {0, 150, 200}, 250},
                 {"the last price edited", "250", {0, 150, 250}, 400}};
    for (const Case& k : cases) {
        double shownPrice = -1;
        other = [&](QDialog& d) {
            auto* host = qobject_cast<TFormClear*>(&d);
            if (!host)
                return int(QDialog::Rejected);
            auto* route = host->findChild<TFrameComplexTrack*>();
            if (!route)
                return int(QDialog::Rejected);
            if (k.typedPrice) {
                EXPECT_TRUE(ActivateAndWait(host));
                // Point 3 and column 3, the price. Points are counted from 1 and columns from 0,
                // where 0 is the street, 1 the house and 2 the type.
                route->setCurrentRow(3, 3);
                route->ComplexTrackGrid->setFocus();
                // The keys go to the grid that has the focus: typing opens the cell's editor and
                // Enter hands the price over. This has to be finished before OK is clicked, or the
                // dialog would close with the old price.
                Type(host, QString::fromLatin1(k.typedPrice));
                Press(host, Qt::Key_Return);
            }
            host->OK->click();
            return host->result();
        };
        onCard([&](TFormAddZakaz& c) {
            Activate(&c);
            EXPECT_TRUE(GoTo(c, QStringLiteral("STREETFROM")));
            Press(&c, Qt::Key_F5, Qt::ControlModifier);
            shownPrice = Held(c).PRICE.ToDouble();
            c.setResult(0);
            push(c, "OK");
            return c.result();
        });
        ASSERT_TRUE(EditZakaz(key, false)) << k.name;
        EXPECT_EQ(shownPrice, k.price) << k.name;
        EXPECT_EQ(prices(), k.route) << k.name;
        EXPECT_EQ(orderPrice(), k.price) << k.name;
        EXPECT_EQ(count("SELECT MAX(UniKey) AS n FROM ComplexTrack"), lastRow)
            << k.name << ": points are changed in place";
    }
}

// A web request's price stands in the order card: a caller with a bound card is asked about
// the card, and the price the client was given is kept before, after the question and in the
// saved order.
TEST_P(OrderCardTest, AWebRequestsPriceStandsInTheOrderCard) {
    open();
    const db::Recordset caller = admin()->query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '89161234567'");
    ASSERT_FALSE(caller.empty());
    struct Case {
        const char* name;
        db::Value phoneKey;
        double price;
    } cases[] = {{"a caller with a bound card", caller["UniKey"], 350.5}, {"a new number", db::Value(), 420}};
    for (const Case& k : cases) {
        const long long request =
            admin()
                ->query(
                    "INSERT INTO WEBOrders (Phone, PhoneKey, AddressFrom, HouseFrom, AddressTo, HouseTo, "
                    "WEBState, Price, "
                    "isPredvZakaz, DateCreate) VALUES (?, ?, 'Ленина ул.', '5', 'Рыночная ул.', '3', 6, ?, "
                    "0, ?) "
                    "RETURNING UniKey",
                    {db::Value(k.phoneKey.isNull() ? "89265550000" : "89161234567"), k.phoneKey,
                     db::Value(db::Currency::FromDouble(k.price)), db::Value(db::Now())})["UniKey"]
                .asInt();
        double before = -1, after = -1;
        // No to the card and Yes to anything else: the other questions must not stop the save,
        // whereas the bound card is not to be put into the order.
        ui_.answer = [&](const QString&, const QString& text) {
            if (text.contains(QStringLiteral("привязана карта")))
                return int(Ui::No);
            return int(Ui::Yes);
        };
        other = [](QDialog& d) {
            auto* w = qobject_cast<TFormAddWEB*>(&d);
            if (!w)
                return int(QDialog::Rejected);
            EXPECT_TRUE(ActivateAndWait(w));
            Press(w, Qt::Key_F1);
            return w->result();
        };
        onCard([&](TFormAddZakaz& c) {
            // Taken before events run. The question about the card waits in the event queue, so
            // this is the price as the web request delivered it, and `after` is the price once the
            // question has been answered.
            before = Held(c).PRICE.ToDouble();
            Activate(&c);  // the question about the card comes once the card stands
            QApplication::processEvents();
            after = Held(c).PRICE.ToDouble();
            EXPECT_TRUE(GoTo(c, QStringLiteral("PRICE")));  // entering the price runs the automatic price
            c.setResult(0);
            Press(&c, Qt::Key_F1);
            return c.result();
        });
        // The way through the program starts here: the list finds the request, Change opens the
        // request's dialog, F1 in it leads to the order card, and F1 there saves. The list has to
        // be initialised before it can look for the row.
        TFrameWEB list;
        list.InitFrame();
        ASSERT_TRUE(list.locate(request)) << k.name;
        list.action(QStringLiteral("Change"))->trigger();
        EXPECT_EQ(before, k.price) << k.name;
        EXPECT_EQ(after, k.price) << k.name;
        const long long order =
            admin()
                ->query("SELECT Zakaz FROM WEBOrders WHERE UniKey = ?", {db::Value(request)})["Zakaz"]
                .asInt();
        // The request now names the order made from it. That link is used to find the saved row,
        // since the key is not handed back on this way.
        ASSERT_GT(order, 0) << k.name;
        EXPECT_EQ(
            admin()->query("SELECT PRICE FROM base WHERE UniKey = ?", {db::Value(order)})["PRICE"].asDouble(),
            k.price)
            << k.name;
    }
    // The messages are not cleared between the rounds, so this looks at both of them together. It
    // shows that the question did come up and that the price was not kept simply for want of it.
    EXPECT_TRUE(ui_.saw(QStringLiteral("К номеру телефона привязана карта, добавить в заказ?")));
}

// The caller typed in any of the number's written forms is the directory's client.
TEST_P(OrderCardTest, TheDirectoryKnowsACallerWhicheverFormOfTheNumberIsTyped) {
    open();
    // Without the mask the box takes the plus sign, brackets and hyphens as they are typed, so the
    // different written forms really reach the look-up.
    Server().isPhoneDontUseMask = true;
    const long long client = count("SELECT UniKey AS n FROM BLACKLIST WHERE NUMTEL = '89161234567'");
    struct Case {
        const char* typed;
        bool known;
    } cases[] = {{"89161234567", true},
                 {"79161234567", true},
                 {"+79161234567", true},
                 {"8(916)123-45-67", true},
                 {"79161234568", false}};
    for (const Case& k : cases) {
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ASSERT_TRUE(GoTo(c, QStringLiteral("CLIENTTEL")));
        Type(&c, QString::fromUtf8(k.typed));
        // No key is pressed to leave the field: the caller has to be known as soon as the last
        // character is in. The number ending in 8 differs in one digit and must find nobody, which
        // gives a key of 0.
        EXPECT_EQ(c.caller().PhoneKey, k.known ? client : 0) << k.typed;
        // For a known caller the caption over the number is replaced by something of his; the
        // standard caption means that nobody was found.
        EXPECT_EQ(Shows(c, QStringLiteral("LClientTel")) != QStringLiteral("Телефон клиента"), k.known)
            << k.typed;
    }
}

// A call from a number with its code and no prefix (a mobile as the directory keeps it, or
// one the switch passed on without its 8) opens the card with the number whole, under the
// phone mask's rules, and the directory's client found.
TEST_P(OrderCardTest, ACallersTenDigitNumberOpensTheCardWhole) {
    open();
    Server().isPhoneDontUseMask = false;
    // With local numbers of 7 digits and the mask in use, a number of ten is longer than a local
    // one. It must not be cut down to seven when the card opens.
    Server().NumPhoneDigits = 7;
    for (const char* caller : {"4957654321", "9161112233"}) {
        SCOPED_TRACE(caller);
        TPhoneRecord call;
        call.Phone = QString::fromLatin1(caller);
        TFormAddZakaz c;
        c.OpenNew(call, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        // The box shows the number with the mask's signs between the digits, so these are taken
        // out before comparing.
        EXPECT_EQ(StripPhone(Shows(c, QStringLiteral("CLIENTTEL"))), QString::fromLatin1(caller));
    }
    TPhoneRecord call;
    call.Phone = QStringLiteral("4957654321");
    TFormAddZakaz c;
    c.OpenNew(call, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    // The record passed to the card held nothing but the number. The key must therefore have been
    // looked up by the card itself on opening.
    EXPECT_EQ(c.caller().PhoneKey, count("SELECT UniKey AS n FROM BLACKLIST WHERE NUMTEL = '4957654321'"))
        << "the directory's client";
}

// A card closed maximised leaves the size it had before for the next one, which opens
// maximised as it was; a size larger than the screen never opens with its frame outside it.
TEST_P(OrderCardTest, AMaximisedCardKeepsItsSizeFromBeforeAndNothingOpensLargerThanTheScreen) {
    // Puts the local settings back when the test is left, also through a failed ASSERT, which
    // returns from the middle of the function. Being declared first, it is destroyed last, after
    // the forms that may still write a size.
    struct Restore {
        LocalSettings was = Local();
        ~Restore() { Local() = was; }
    } restore;
    Local().ZakazWindowWidth = 908;
    Local().ZakazWindowHeight = 728;
    Local().ZakazWindowMaximized = false;
    {
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ActivateAndWait(&c);
        EXPECT_EQ(c.size(), QSize(908, 728));
        c.showMaximized();
        // Waits for the width as well as for the state, because the maximised flag can be set
        // before the window has its new geometry. Asking KeepSize too early would not try the case
        // in question.
        ASSERT_TRUE(WaitFor([&] { return c.isMaximized() && c.width() > 908; }));
        c.KeepSize();
    }
    // The size to come back to is kept apart from the maximised state: the settings still say
    // 908x728 and the flag alone records how the card was closed.
    EXPECT_EQ(QSize(Local().ZakazWindowWidth, Local().ZakazWindowHeight), QSize(908, 728));
    EXPECT_TRUE(Local().ZakazWindowMaximized);
    {
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ActivateAndWait(&c);
        EXPECT_TRUE(WaitFor([&] { return c.isMaximized(); }));
        // From the maximised state the window has to fall back to the stored size, which shows
        // that the second card knew it although it never stood on the screen at that size.
        c.showNormal();
        EXPECT_TRUE(WaitFor([&] { return c.size() == QSize(908, 728); })) << c.width() << "x" << c.height();
        c.KeepSize();
    }
    EXPECT_FALSE(Local().ZakazWindowMaximized);
    // A window asked to be larger than the screen: it and its frame fit the screen.
    QDialog big;
    big.resize(1500, 900);
    // Called before show(), so the window comes up fitted and does not jump afterwards. The size
    // of 1500x900 is larger than a 1366x768 screen in both directions.
    FitOnScreen(big);
    big.show();
    WaitFor([&] { return big.isVisible(); });
    const QRect room = big.screen()->availableGeometry();
    EXPECT_LE(big.width(), room.width());
    EXPECT_LE(big.height(), room.height());
    // A frame round the window exists only where a window manager draws one, so its position is
    // checked on a real X11 display alone; elsewhere the window's own size is all there is to
    // compare.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_TRUE(WaitFor([&] { return room.contains(big.frameGeometry()); }))
            << big.frameGeometry().width() << "x" << big.frameGeometry().height();
    }
}

// With the call recorder the card shows its call button, "вызов"; Ctrl+F12 on a typed
// number calls, and with no line to call on the operator is told so.
TEST_P(OrderCardTest, TheCallButtonIsThereWithATelephonyAndCtrlF12SaysWhenNoLineIsFree) {
    // Gives the local settings back at the end, as three different combinations of telephony are
    // written to them below, and does so on an early return too.
    struct Restore {
        LocalSettings was = Local();
        ~Restore() { Local() = was; }
    } restore;
    const struct {
        const char* what;
        bool voip, recorder;
    } cases[] = {{"no telephony", false, false},
                 {"the soft phone switched on but not started", true, false},
                 {"the call recorder", false, true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Both switches are set before the card is built, so that the card of each round is made
        // under the telephony it is to show.
        Local().UseVoIP = t.voip;
        Local().UseSpRecord = t.recorder;
        ui_.messages.clear();
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ASSERT_TRUE(ActivateAndWait(&c));
        const TFormAddZakaz::TShown button = c.shown(QStringLiteral("ButtonMakeCall"));
        ASSERT_TRUE(button.exists);
        // The soft phone calls only once its panel is there (see the phone panel's tests).
        EXPECT_EQ(button.visible, t.recorder);
        if (button.visible) {
            EXPECT_EQ(button.text, QStringLiteral("вызов"));
            EXPECT_TRUE(button.inSight) << "in sight on the card";
        }
        ASSERT_TRUE(GoTo(c, QStringLiteral("CLIENTTEL")));
        Type(&c, QStringLiteral("9035550101"));
        Press(&c, Qt::Key_F12, Qt::ControlModifier);
        // The message belongs to the one case where the button is visible. In the other two,
        // Ctrl+F12 on the same number has to stay silent rather than complain about lines that
        // nobody set up.
        EXPECT_EQ(ui_.saw(QStringLiteral("Нет линий для звонка или все линии заняты.")), t.recorder);
        c.hide();
    }
}

// Runs each test of this fixture once for each backend and puts the backend's name into the test's
// name. Tests of the fixture written further down belong to it as well, since GoogleTest expands
// the suite only after all of them are registered.
INSTANTIATE_TEST_SUITE_P(Backends, OrderCardTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

// ---- without a database ----

class RouteEditorTest : public ::testing::Test {
  protected:
    // The order of these members matters: the data module and the tariff are built before the
    // route frame and destroyed after it, and the frame keeps a pointer to the tariff.
    TDM dm_;
    TRateRecord rate_;
    TFrameComplexTrack route_;
    void SetUp() override {
        // Two different amounts, so that a stop-over's price tells which of them was used: the
        // tests expect the 40.
        rate_.ZaezdPrice = db::Currency::FromDouble(40);
        rate_.BigZaezdPrice = db::Currency::FromDouble(90);
        route_.rate = &rate_;
        // In view-only mode the frame refuses changes, as the Delete in the limit test shows, so
        // editing has to be allowed before the points are set up.
        route_.viewOnly = false;
        route_.ShowRoute();
    }
    // Writes straight into the point and leaves the grid behind, so a test that looks at cells or
    // totals calls ShowRoute or ShowPrice afterwards. `i` counts from 1 like the frame's points,
    // while rows of the grid count from 0. The point must already exist through New.
    void point(int i, const char* street, int type, double price) {
        route_.setCurrentRow(i);
        TComplexTrack& p = route_.points[i];
        p.inUse = true;
        p.Street = QString::fromUtf8(street);
        p.TrackType = type;
        p.Price = db::Currency::FromDouble(price);
    }
};

TEST_F(RouteEditorTest, NoPointBeyondTheTwentieth) {
    route_.ClearRoute();
    // Twenty-five calls against the limit: those beyond it must do nothing, and an insertion in
    // the middle must not push the last point over the edge either.
    for (int i = 0; i < 25; ++i) route_.New();
    EXPECT_EQ(route_.count, TFrameComplexTrack::MaxPoints);
    route_.setCurrentRow(5);
    route_.InsertNewRow();
    EXPECT_EQ(route_.count, TFrameComplexTrack::MaxPoints);
    // In the card's tab the route is only shown.
    route_.viewOnly = true;
    route_.Delete();
    EXPECT_EQ(route_.count, TFrameComplexTrack::MaxPoints);
}

TEST_F(RouteEditorTest, ChoosingARouteLegOnAMiddlePointClearsTheLaterOnes) {
    route_.ClearRoute();
    for (int i = 0; i < 4; ++i) route_.New();
    point(1, "Ленина ул.", 1, 0);
    point(2, "Садовая ул.", 2, 120);
    point(3, "Рыночная ул.", 3, 40);
    point(4, "Набережная ул.", 6, 200);
    route_.ShowPrice();
    // 0 + 120 + 40 + 200. It fixes the starting sum before the later points lose their types and
    // prices.
    EXPECT_EQ(route_.total, db::Currency::FromDouble(360));
    route_.setCurrentRow(2);
    const std::vector<TTrackTypeItem> items = route_.TypeList();
    ASSERT_GE(items.size(), 3u);
    // With an end point the middle point is offered the stop-overs between its neighbours.
    EXPECT_EQ(items[2].text, QStringLiteral("заезд Ленина ул.-Набережная ул."));
    // Choosing a leg for point 2 makes the legs after it meaningless, since each starts where the
    // one before ended. Points 3 and 4 therefore lose type, price and starting street.
    route_.ChooseType({2, QStringLiteral("Ленина ул."), QStringLiteral("Садовая ул."), QString()});
    EXPECT_EQ(route_.points[2].TrackType, 2);
    for (int i = 3; i <= 4; ++i) {
        EXPECT_EQ(route_.points[i].TrackType, 0) << i;
        EXPECT_EQ(route_.points[i].Price, db::Currency{}) << i;
        EXPECT_TRUE(route_.points[i].MStreetbegin.isEmpty()) << i;
    }
    // Row 3 of the grid is point 4, and column 2 is the type: the cell has to be blank too, not
    // just the point behind it.
    EXPECT_EQ(route_.ComplexTrackGrid->item(3, 2)->text(), QString());
    EXPECT_TRUE(route_.changed);
    // A stop-over takes the tariff's fixed price.
    route_.setCurrentRow(3);
    route_.ChooseType({3, QStringLiteral("Садовая ул."), QString(), QString()});
    EXPECT_EQ(route_.points[3].Price, db::Currency::FromDouble(40));
}

TEST_F(RouteEditorTest, TheStreetEditorSetsTheObjectAndStartsTheLaterTypesAgain) {
    route_.ClearRoute();
    for (int i = 0; i < 3; ++i) route_.New();
    route_.setCurrentRow(2);
    route_.ChooseType({2, QStringLiteral("Ленина ул."), QStringLiteral("Садовая ул."), QString()});
    ASSERT_EQ(route_.points[2].TrackType, 2);
    // Reset because the choice of a type has already marked the route as changed; the check
    // further down is to be about the street alone.
    route_.changed = false;

    route_.setCurrentRow(2, 0);
    route_.openStreetEditor();
    ASSERT_NE(route_.streetEditor(), nullptr);
    route_.streetEditor()->setEditText(QStringLiteral("Рыночная ул."));
    // Stands for the operator taking an entry of the list. The editor is gone afterwards, so
    // streetEditor() has to be asked again each time and a pointer kept from before must not be
    // used.
    emit route_.streetEditor()->closedUp();
    EXPECT_EQ(route_.streetEditor(), nullptr) << "the editor closes";
    EXPECT_EQ(route_.points[2].Street, QStringLiteral("Рыночная ул."));
    EXPECT_EQ(route_.ComplexTrackGrid->item(1, 0)->text(), QStringLiteral("Рыночная ул."));
    EXPECT_EQ(route_.points[2].TrackType, 0) << "the point's type starts again";
    EXPECT_EQ(route_.ComplexTrackGrid->currentColumn(), 1) << "on to the house";
    EXPECT_TRUE(route_.changed);

    // Esc leaves the object as it was.
    route_.setCurrentRow(3, 0);
    route_.openStreetEditor();
    route_.streetEditor()->setEditText(QStringLiteral("Садовая ул."));
    emit route_.streetEditor()->exited();
    EXPECT_EQ(route_.streetEditor(), nullptr);
    EXPECT_TRUE(route_.points[3].Street.isEmpty());
}

// A house finished with Enter moves down to the next point's street with its editor open;
// the Enter that did it does not choose a street there, the next one does.
TEST_F(RouteEditorTest, TheEnterThatFinishesAHouseChoosesNoStreetBelowIt) {
    // Sends one half of an Enter keystroke, optionally marked as repeated by a held key. Press
    // from the key helpers would send both halves at once, and here it is the halves that have to
    // be told apart.
    auto key = [](QWidget* w, QEvent::Type type, bool repeat = false) {
        QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(w, &e);
    };
    route_.ClearRoute();
    for (int i = 0; i < 3; ++i) route_.New();
    // Setting the cell's text is what finishing the house editor does. Row 0 is point 1, so the
    // editor that follows belongs to point 2. Events are run before it is looked for.
    route_.ComplexTrackGrid->item(0, 1)->setText(QStringLiteral("5"));
    QCoreApplication::processEvents();
    ASSERT_NE(route_.streetEditor(), nullptr) << "the street editor of point 2 is open";
    EXPECT_EQ(route_.currentRow(), 2);
    EXPECT_EQ(route_.points[1].House, QStringLiteral("5"));
    route_.streetEditor()->setEditText(QStringLiteral("Рыночная ул."));
    key(route_.streetEditor(), QEvent::KeyPress, true);  // the held key repeating
    key(route_.streetEditor(), QEvent::KeyRelease);
    ASSERT_NE(route_.streetEditor(), nullptr) << "the first Enter is ignored";
    EXPECT_TRUE(route_.points[2].Street.isEmpty());
    // The key has been released in between, so this press is a keystroke of its own and takes the
    // street that the repeated one had to leave alone.
    key(route_.streetEditor(), QEvent::KeyPress);
    EXPECT_EQ(route_.streetEditor(), nullptr) << "the next one chooses";
    EXPECT_EQ(route_.points[2].Street, QStringLiteral("Рыночная ул."));

    // The keystroke's release alone ends the ignoring as well.
    route_.ComplexTrackGrid->item(1, 1)->setText(QStringLiteral("7"));
    QCoreApplication::processEvents();
    ASSERT_NE(route_.streetEditor(), nullptr);
    EXPECT_EQ(route_.currentRow(), 3);
    // No repeated press this time: a short tap on the house cell leaves just its release to arrive
    // in the new editor. That has to be enough for the next press to count.
    key(route_.streetEditor(), QEvent::KeyRelease);
    route_.streetEditor()->setEditText(QStringLiteral("Садовая ул."));
    key(route_.streetEditor(), QEvent::KeyPress);
    EXPECT_EQ(route_.streetEditor(), nullptr);
    EXPECT_EQ(route_.points[3].Street, QStringLiteral("Садовая ул."));

    // A street editor opened by the operator takes the first Enter; the last point's house
    // opens nothing below it.
    route_.setCurrentRow(1, 0);
    route_.openStreetEditor();
    route_.streetEditor()->setEditText(QStringLiteral("Ленина ул."));
    key(route_.streetEditor(), QEvent::KeyPress);
    EXPECT_EQ(route_.streetEditor(), nullptr);
    EXPECT_EQ(route_.points[1].Street, QStringLiteral("Ленина ул."));
    // Point 3 is the last one, so there is no street below it to go on to, and finishing its house
    // must not open an editor.
    route_.ComplexTrackGrid->item(2, 1)->setText(QStringLiteral("9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(route_.streetEditor(), nullptr);
}

// After a point's street is changed (its type and the later ones start again), its type
// cell opens its list by Enter, double click, Alt+Down and F4; the list stays open while it
// has the focus, and the entry chosen in it is the point's type.
TEST_F(RouteEditorTest, TheTypeCellOpensItsListByEachKeyAndAChangedPointTakesAType) {
    auto* grid = route_.ComplexTrackGrid;
    // The four ways to open the list, each run through the whole scenario below, so that none of
    // them works for one kind of point only.
    const struct Way {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"Enter", [&] { Press(&route_, Qt::Key_Return); }},
        {"double click",
         [&] {
             const QPoint at = grid->visualRect(grid->model()->index(grid->currentRow(), 2)).center();
             // The events a real double click consists of, in their order. The buttons still held
             // are none at a release and the left one otherwise. They go to the viewport, where
             // the grid receives the mouse.
             for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                 QMouseEvent e(t, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                               t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                               Qt::NoModifier);
                 QApplication::sendEvent(grid->viewport(), &e);
             }
             QApplication::processEvents();
         }},
        {"Alt+Down", [&] { Press(&route_, Qt::Key_Down, Qt::AltModifier); }},
        {"F4", [&] { Press(&route_, Qt::Key_F4); }},
    };
    // Popups and keyboard focus need a window that is shown and active, so the frame is used here
    // as a window of its own and hidden again at the end.
    route_.resize(600, 300);
    Activate(&route_);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        route_.ClearRoute();
        for (int i = 0; i < 3; ++i) route_.New();
        // Adding points can leave a street editor open. It is cancelled, so that the points
        // written next are not overwritten when it closes.
        if (route_.streetEditor())
            emit route_.streetEditor()->exited();
        point(1, "Ленина ул.", 1, 0);
        point(2, "Садовая ул.", 2, 110);
        point(3, "Набережная ул.", 6, 40);
        route_.ShowRoute();
        grid->setFocus();

        // A new street for point 2, by keys.
        route_.setCurrentRow(2, 0);
        Press(&route_, Qt::Key_Return);
        ASSERT_NE(route_.streetEditor(), nullptr);
        route_.streetEditor()->setEditText(QStringLiteral("Рыночная ул."));
        Press(&route_, Qt::Key_Return);
        ASSERT_EQ(route_.streetEditor(), nullptr);
        ASSERT_EQ(route_.points[2].Street, QStringLiteral("Рыночная ул."));
        // The new street takes the types of point 2 and of the points after it, and with them the
        // prices 110 and 40, so the total falls to nothing. This is the state in which a type has
        // to be chosen again.
        ASSERT_EQ(route_.points[2].TrackType, 0);
        ASSERT_EQ(route_.points[3].TrackType, 0);
        EXPECT_EQ(route_.total, db::Currency{});

        // Its type: the list opens and stays open, Down and Enter choose the leg.
        Press(&route_, Qt::Key_Right);
        // Taking the street moved the cursor to the house in column 1; one step to the right is
        // the type.
        ASSERT_EQ(grid->currentColumn(), 2);
        w.open();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the list is shown";
        // As the operator sees it, under a real display.
        if (!qEnvironmentVariableIsEmpty("DORVIK_SHOTS") &&
            QGuiApplication::platformName() == QStringLiteral("xcb") && &w == &ways[0]) {
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("DORVIK_SHOTS") +
                                                                 QStringLiteral("/route_type_list.png"));
        }
        // Cell editors are children of the grid's viewport. The list has the focus at this moment,
        // and an editor that closed on losing it would take its list along, so it must still be
        // there and visible.
        auto* editor = grid->viewport()->findChild<TSAEComboBox*>();
        ASSERT_NE(editor, nullptr) << "the editor stays while its list has the focus";
        ASSERT_TRUE(editor->isVisible());
        // The list starts on the blank entry of a point without a type, so one step down reaches
        // the leg from the street before to the point's own street.
        Press(&route_, Qt::Key_Down);
        Press(&route_, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(route_.points[2].TrackType, 2);
        EXPECT_EQ(route_.points[2].MStreetbegin, QStringLiteral("Ленина ул."));
        EXPECT_EQ(route_.points[2].MStreetEnd, QStringLiteral("Рыночная ул."));
        EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("маршрут Ленина ул.-Рыночная ул."));
        // After a choice the cursor goes to the type of the next point, which lets the operator
        // set the types downwards without moving by hand. The next opening below relies on it.
        EXPECT_EQ(route_.currentRow(), 3) << "on to the next point";
        EXPECT_EQ(grid->currentColumn(), 2);

        // The last point: the end of the route, the second entry after the blank one.
        w.open();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        // Two steps: past the ordinary leg to the entry that ends the route. The chosen point gets
        // type 6 and its cell begins with "End:".
        Press(&route_, Qt::Key_Down);
        Press(&route_, Qt::Key_Down);
        Press(&route_, Qt::Key_Return);
        EXPECT_EQ(route_.points[3].TrackType, 6);
        EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("End: маршрут Рыночная ул.-Набережная ул."));

        // A stop-over on point 2 now that the route has its end: the list opens on the point's
        // own leg, the stop-over next below it; the tariff's price, in the total.
        route_.setCurrentRow(2, 2);
        w.open();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        // The point has a type now, so the list opens on that entry and not on the blank one, and
        // a single step leads to the stop-over, type 3. Its price is the tariff's 40.
        Press(&route_, Qt::Key_Down);
        Press(&route_, Qt::Key_Return);
        EXPECT_EQ(route_.points[2].TrackType, 3);
        EXPECT_EQ(route_.points[2].Price, db::Currency::FromDouble(40));
        EXPECT_EQ(route_.total.units,
                  route_.points[1].Price.units + route_.points[2].Price.units + route_.points[3].Price.units);
        EXPECT_EQ(route_.Price->text(), QStringLiteral("40"));

        // Esc closes the list and chooses nothing.
        route_.setCurrentRow(3, 2);
        // Down moves the mark to another entry before Esc, so a list that took the marked entry on
        // closing would change the type from 6 and be noticed.
        w.open();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        Press(&route_, Qt::Key_Down);
        Press(&route_, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(route_.points[3].TrackType, 6);
    }
    // The street cell's editor opens by F4; its own list (here without the data module's
    // streets, given to it) opens by Alt+Down and stays open with the editor under it; Esc
    // closes both.
    route_.setCurrentRow(1, 0);
    grid->setFocus();
    Press(&route_, Qt::Key_F4);
    ASSERT_NE(route_.streetEditor(), nullptr);
    // The street list comes from reference data, which this test has none of. Two entries are put
    // in so that there is something to drop down.
    route_.streetEditor()->addItems({QStringLiteral("Ленина ул."), QStringLiteral("Садовая ул.")});
    Press(&route_, Qt::Key_Down, Qt::AltModifier);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    ASSERT_NE(route_.streetEditor(), nullptr) << "the editor stays while its list has the focus";
    EXPECT_TRUE(route_.streetEditor()->isVisible());
    Press(&route_, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(route_.streetEditor(), nullptr);
    EXPECT_EQ(route_.points[1].Street, QStringLiteral("Ленина ул.")) << "Esc chose nothing";
    // The frame was shown as a window by this test alone; it is hidden before the fixture destroys
    // it.
    route_.hide();
}

TEST_F(RouteEditorTest, ALoadedRouteIsChangedOnlyByAnEdit) {
    route_.ClearRoute();
    TComplexTrack a;
    a.UniKey = 11;
    a.inUse = true;
    a.Street = QStringLiteral("Ленина ул.");
    a.TrackType = 1;
    TComplexTrack b = a;
    b.UniKey = 12;
    b.Street = QStringLiteral("Садовая ул.");
    b.TrackType = 6;
    // What the route looked like when it was read, for RouteChanged to compare with. This vector
    // counts from 0 while the points count from 1, so loaded[0] belongs to points[1].
    route_.loaded = {a, b};
    route_.points[1] = a;
    route_.points[2] = b;
    route_.count = 2;
    route_.ShowRoute();
    EXPECT_FALSE(route_.RouteChanged());
    route_.points[2].House = QStringLiteral("3");
    EXPECT_TRUE(route_.RouteChanged());
    // The house is emptied again, so the points equal the loaded ones once more and the next
    // result comes from the deletion alone.
    route_.points[2].House.clear();
    route_.setCurrentRow(2);
    route_.Delete();
    EXPECT_TRUE(route_.RouteChanged());
}

// The hourly tab's fields are checked together: one box names every one missing or wrong.
TEST_P(OrderCardTest, ClosingAnHourlyOrderChecksEveryFieldAtOnce) {
    open();
    // With pay by the kilometre switched on the odometer reading becomes compulsory, which
    // supplies the third of the messages expected together.
    Server().IsKmHourPay = true;
    struct Case {
        const char* startTime;
        bool endNow;  // "Сейчас" gives the trip's end
        const char* kmBegin;
        bool passes;
        std::vector<const char*> messages;
    } cases[] = {
        {"25:99",
         false,
         "0",
         false,
         {"Неверно введено время начала поездки", "Не введена дата конца поездки",
          "Не введены обязательные показания спидометра"}},
        {"10:00",
         false,
         "0",
         false,
         {"Не введена дата конца поездки", "Не введены обязательные показания спидометра"}},
        {"10:00", true, "120", true, {}},  // one odometer reading is enough
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.startTime);
        TFormAddZakaz c;
        c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        ASSERT_TRUE(ActivateAndWait(&c));
        if (Held(c).isTaximeter) {
            // The tariff's taximeter excludes hourly pay: the operator unticks it.
            ASSERT_TRUE(GoTo(c, QStringLiteral("isTaximeter")));
            Press(&c, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        }
        // "Почасовой заказ" ticks the hourly pay: the trip starts today.
        c.action(QStringLiteral("HourPayAction"))->trigger();
        ASSERT_TRUE(Held(c).hourpay);
        // Ticking the hourly pay fills in the date of the start, so only its time has to be typed;
        // the date of the end stays open until "Сейчас" is pushed.
        ASSERT_TRUE(Held(c).DateBeginHourPay.has_value());
        EXPECT_TRUE(Retype(c, QStringLiteral("TimeBeginHourPay"), QString::fromUtf8(k.startTime)));
        if (k.endNow) {
            push(c, "ButHourNow");
        }
        EXPECT_TRUE(Retype(c, QStringLiteral("KmBeginHourPay"), QString::fromUtf8(k.kmBegin)));
        // F9 closes the order: its fields are checked first, then the operator is asked.
        ui_.messages.clear();
        // Even when every field is right the answer is No, so the card is not accepted in any of
        // the cases and no order is closed.
        ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
        c.setResult(0);
        Press(&c, Qt::Key_F9);
        EXPECT_NE(c.result(), int(QDialog::Accepted));
        EXPECT_EQ(ui_.saw(QStringLiteral("Закрыть почасовой заказ?")), k.passes)
            << "asked only when every field is right";
        EXPECT_TRUE(Held(c).isKmEnabled) << "the office pays hourly orders by the kilometre too";
        // One box in each case: the list of faults where something is missing, or the question
        // whether to close where nothing is. Several boxes for several faults would raise the
        // number.
        ASSERT_EQ(ui_.messages.size(), 1u) << "one box with every message";
        for (const char* m : k.messages) EXPECT_TRUE(ui_.saw(QString::fromUtf8(m))) << m;
    }
}

TEST_P(OrderCardTest, TheCallSignTakesDigitsOnly) {
    open();
    TFormAddZakaz c;
    c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    ASSERT_TRUE(ActivateAndWait(&c));
    // The letter and the hyphen are dropped as they are typed and the digits round them stay, so
    // the result is 123 and not the 1 before the first wrong character.
    ASSERT_TRUE(Retype(c, QStringLiteral("TAXINUM"), QStringLiteral("1a2-3")));
    EXPECT_EQ(Shows(c, QStringLiteral("TAXINUM")), QStringLiteral("123"));
}

// The route dialog (Ctrl+F5) closed with a start, a leg and an end, the last two without types:
// the card takes the first and the last as its addresses, the points their types, the end its
// coordinates.
TEST_P(OrderCardTest, AnEditedRouteCarriesItsEndsIntoTheCard) {
    open();
    Local().MapRecalcCloseComplex = false;
    onCard([](TFormAddZakaz&) { return int(QDialog::Rejected); });  // the route dialog goes to `other`
    other = [](QDialog& d) {
        auto* host = qobject_cast<TFormClear*>(&d);
        auto* route = host ? host->findChild<TFrameComplexTrack*>() : nullptr;
        if (!route)
            return int(QDialog::Rejected);
        const char* streets[] = {"Ленина ул.", "Рыночная ул.", "Садовая ул."};
        // The points are written straight into the frame, bypassing its grid. Each is replaced by
        // a fresh one first, so nothing the dialog took from the card is left in it.
        for (int i = 1; i <= 3; ++i) {
            TComplexTrack& p = route->points[i];
            p = TComplexTrack{};
            p.inUse = true;
            p.TrackType = i == 1 ? 1 : 0;  // the leg and the end without types: legs, last
            p.Street = QString::fromUtf8(streets[i - 1]);
            p.House = QString::number(i);
        }
        route->count = 3;
        // Set after the loop, since the loop would wipe them with the rest of the point. They are
        // to arrive as the destination's coordinates.
        route->points[3].lat = 55.75;
        route->points[3].lon = 37.62;
        return int(QDialog::Accepted);
    };
    TFormAddZakaz c;
    c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    ASSERT_TRUE(ActivateAndWait(&c));
    ASSERT_TRUE(GoTo(c, QStringLiteral("STREETFROM")));
    Press(&c, Qt::Key_F5, Qt::ControlModifier);
    const TZakazRecord held = Held(c);
    ASSERT_EQ(held.route.size(), 3u);
    // Type 1 was given; 2 and 6 were worked out on closing. A point without a type in the middle
    // becomes a leg, and the last one becomes the end.
    EXPECT_EQ(held.route[0].TrackType, 1);
    EXPECT_EQ(held.route[1].TrackType, 2);
    EXPECT_EQ(held.route[2].TrackType, 6);
    EXPECT_EQ(Shows(c, QStringLiteral("STREETFROM")), QStringLiteral("Ленина ул."));
    EXPECT_EQ(Shows(c, QStringLiteral("HOUSEFROM")), QStringLiteral("1"));
    EXPECT_EQ(Shows(c, QStringLiteral("STREETTO")), QStringLiteral("Садовая ул."));
    EXPECT_EQ(Shows(c, QStringLiteral("HOUSETO")), QStringLiteral("3"));
    EXPECT_EQ(held.LatTo, 55.75);
    // The label shows six decimals, so 55.75 is written out with its zeros.
    EXPECT_EQ(Shows(c, QStringLiteral("LabelLatTo")), QStringLiteral("55.750000"));
}

// An odd number of digits leaves a single one at the end, as 7 digits give "00-00-00-0" and
// "12-34-56-7". Up to two digits there is no hyphen at all. Both functions are called on the
// class, so neither a dialog nor a database is needed.
TEST(PinDialog, TheMaskGroupsTheDigitsByTwo) {
    struct Case {
        int digits;
        const char* mask;
        const char* code;
        const char* grouped;
    } cases[] = {{6, "00-00-00", "123456", "12-34-56"},
                 {7, "00-00-00-0", "1234567", "12-34-56-7"},
                 {5, "00-00-0", "12345", "12-34-5"},
                 {2, "00", "12", "12"},
                 {1, "0", "1", "1"}};
    for (const Case& k : cases) {
        EXPECT_EQ(TFormSelectPIN::MaskFor(k.digits), QString::fromUtf8(k.mask)) << k.digits;
        EXPECT_EQ(TFormSelectPIN::Grouped(QString::fromUtf8(k.code), k.digits), QString::fromUtf8(k.grouped))
            << k.digits;
    }
}

TEST_P(OrderCardTest, WindowSettingsOfTheCardNameEveryObject) {
    open();
    // The button that opens the window settings belongs to users with this right, so it is granted
    // before the card is made.
    Session().user.isSetZakazProp = true;
    TFormAddZakaz c;
    c.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    c.show();
    int rows = 0;
    QStringList unnamed;
    QString caption;
    bool fitsScreen = false;
    bool gridWhole = false;
    QStringList cutTitles;
    ui_.dialog = [&](QDialog& d) {
        auto* w = qobject_cast<TFormAction*>(&d);
        if (!w)
            return int(QDialog::Rejected);
        caption = w->windowTitle();
        // Every column is seen whole at once, its title included, on a 1366x768 screen.
        w->show();
        QCoreApplication::processEvents();
        fitsScreen = w->frameGeometry().width() <= 1366 && w->frameGeometry().height() <= 768;
        const QHeaderView* h = w->list->MainGrid->horizontalHeader();
        // The columns together must not be wider than the visible part of the grid, or a scroll
        // bar would hide the last ones. The loop after it looks for the opposite fault: columns
        // squeezed until a title no longer fits.
        gridWhole = h->length() <= w->list->MainGrid->viewport()->width();
        for (int i = 0; i < h->count(); ++i) {
            const QString title = h->model()->headerData(i, Qt::Horizontal).toString();
            if (h->fontMetrics().horizontalAdvance(title) > h->sectionSize(i))
                cutTitles << title;
        }
        const QAbstractItemModel* m = w->list->MainGrid->model();
        // The column is found by its title, so its place may change. If it is missing the dialog
        // is left before the rows are counted, and the check on their number reports it.
        int name = -1;
        for (int i = 0; i < m->columnCount(); ++i)
            if (m->headerData(i, Qt::Horizontal).toString() == QStringLiteral("Наименование"))
                name = i;
        if (name < 0)
            return int(QDialog::Rejected);
        rows = m->rowCount();
        // A row without a name is reported by its InnerName from the underlying records, as the
        // name itself is what is missing. Row numbers of the model and of the records are taken to
        // be the same.
        const db::Recordset& rs = w->list->model->recordset();
        for (int r = 0; r < rows; ++r)
            if (m->index(r, name).data().toString().trimmed().isEmpty())
                unnamed << QString::fromStdString(
                    rs.row(static_cast<std::size_t>(r))[static_cast<std::size_t>(rs.columnIndex("InnerName"))]
                        .asText());
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(ActivateAndWait(&c));
    push(c, "ButtonZakazProp");
    // Stays blank if the button opened some other dialog or none at all, so this also shows that
    // the right window came up.
    EXPECT_EQ(caption, QStringLiteral("Настройки окна"));
    EXPECT_GT(rows, 20) << "the card's panels and actions are listed";
    EXPECT_TRUE(unnamed.isEmpty()) << "objects without a name: "
                                   << unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(fitsScreen);
    EXPECT_TRUE(gridWhole) << "the grid's last columns are behind a scroll bar";
    EXPECT_TRUE(cutTitles.isEmpty()) << cutTitles.join(QStringLiteral(", ")).toStdString();
}

// Works on settings built by hand, so no server is needed. The rows are kept in an order that
// disagrees with their Pos values on purpose: PanelPLACE comes first with 3, PanelPrice second
// with 1.
TEST(OrderCardLayout, WindowSettingsStackPanelsAndNameTheKeys) {
    TDM dm;
    db::Recordset rows({"InnerName", "isAction", "Visible", "Enabled", "HotKey", "DefHotKey",
                        "DefDisplayName", "Pos", "DefPos"});
    // No hot key is set here, only the default F9, and the default applies. In the next row
    // "(нет)" is a setting of its own that removes the key, so the default F1 must not come back.
    rows.addRow({std::string("To_close"), true, db::Value(), db::Value(), db::Value(), std::string("F9"),
                 std::string("заказ закрыт"), db::Value(), 0});
    rows.addRow({std::string("findTaxi"), true, db::Value(), db::Value(), std::string("(нет)"),
                 std::string("F1"), std::string("поиск такси"), db::Value(), 0});
    rows.addRow({std::string("PanelPLACE"), false, db::Value(), db::Value(), db::Value(), db::Value(),
                 db::Value(), 3, 0});
    rows.addRow({std::string("PanelPrice"), false, db::Value(), db::Value(), db::Value(), db::Value(),
                 db::Value(), 1, 0});
    rows.addRow(
        {std::string("PanelOTHER"), false, false, db::Value(), db::Value(), db::Value(), db::Value(), 2, 0});
    TFormAddZakaz c;
    c.ApplyWindowSettings(rows);
    EXPECT_EQ(c.action(QStringLiteral("To_close"))->text(), QStringLiteral("F9 заказ закрыт"));
    EXPECT_EQ(c.action(QStringLiteral("To_close"))->shortcut(), QKeySequence(QStringLiteral("F9")));
    EXPECT_EQ(c.action(QStringLiteral("findTaxi"))->text(), QStringLiteral("поиск такси"));
    EXPECT_TRUE(c.action(QStringLiteral("findTaxi"))->shortcut().isEmpty());
    // The rows' panels follow the others in row order, a hidden one left out.
    const QStringList stack = c.shownPanels();
    // PanelPLACE stands before PanelPrice although its Pos of 3 is the larger, so the stack
    // follows the rows. A panel the rows do not mention, such as PanelTAXINUM, stays in front of
    // them.
    EXPECT_LT(stack.indexOf(QStringLiteral("PanelPLACE")), stack.indexOf(QStringLiteral("PanelPrice")));
    EXPECT_GT(stack.indexOf(QStringLiteral("PanelPLACE")), stack.indexOf(QStringLiteral("PanelTAXINUM")));
    EXPECT_FALSE(c.shown(QStringLiteral("PanelOTHER")).visible);
    EXPECT_TRUE(c.shown(QStringLiteral("PanelPLACE")).visible);
    // Pos is still kept and reported as the panel's order, 3 and 1, even though it does not decide
    // the stacking.
    EXPECT_EQ(c.shown(QStringLiteral("PanelPLACE")).order, 3);
    EXPECT_EQ(c.shown(QStringLiteral("PanelPrice")).order, 1);
    // The first panel of the rows is where the card starts.
    c.FocusFirstField();
    ASSERT_NE(c.focusWidget(), nullptr);
    EXPECT_EQ(c.focusWidget()->objectName(), QStringLiteral("PLACE"));
}

}  // namespace
}  // namespace dorvik::desktop::test
