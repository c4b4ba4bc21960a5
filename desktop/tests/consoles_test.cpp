// The order consoles and the radio console against a database of a few known orders: the
// list call of each view, what the database selects for it, rights, filters, sort,
// type-ahead, the find by call sign, the order and exchange actions, and the painting.
#include <QAbstractButton>
#include <QAction>
#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <set>
#include <tuple>

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/base_up.h"
#include "database/testsupport/order_locks.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/consoles/find_form.h"
#include "desktop/orders/consoles/radist_view.h"
#include "desktop/orders/offers.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/db/names.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Each value lands on 2 March 2026, so two of them differ by time of day alone. The fixtures'
// clocks start at At(12, 0), which makes At(11, 58) two minutes ago; moving the clock's default
// shifts the lateness and waiting cases further down.
db::DateTime At(int h, int m, int s = 0) {
    return db::DateTime::FromCivil(2026, 3, 2, h, m, s);
}

class ConsoleTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A fatal failure or a skip in the base set-up ends the test here, before any process-wide
        // clock is replaced. savedClock_ is then still empty, and TearDown checks for that so it
        // doesn't install an empty function as the type-ahead clock.
        if (HasFatalFailure() || IsSkipped())
            return;
        db::SetClock([this] { return now_; });
        // clock() hands out a reference to the function the type-ahead asks for the time, so the
        // assignment on the next line changes it beyond this object. The old function is kept
        // first for TearDown to put back.
        savedClock_ = console::TypeAhead::clock();
        console::TypeAhead::clock() = [this] { return ms_; };
        auto c = admin();
        // Many tests count the rows of base or ZembaCommand without a WHERE, or read a single
        // value from base expecting one row. Orders left from the set-up would make those counts
        // wrong.
        for (const char* t : {"HISTORY", "ComplexTrack", "base", "ZembaCommand"})
            c->exec(std::string("DELETE FROM ") + t);
        // User 1 with profile 1 is the default for each test: the list call expects
        // @CurrentUserUniKey 1, and the administrator cases rely on it. A test that needs an
        // operator calls login again and builds its console after that.
        login(1, 1);
        cards_.clear();
        // Answers dialogs in the user's place. An order card is noted and then cancelled through
        // the last return; the find form gets findNumber_ typed in and is accepted; other dialogs
        // are rejected. The card's key and mode are copied out here because the card may not
        // outlive the call.
        ui_.dialog = [this](QDialog& d) {
            if (auto* card = qobject_cast<TFormAddZakaz*>(&d))
                cards_.push_back({card->model().orderKey(), card->model().isReadOnly()});
            if (auto* f = qobject_cast<TFormFindByTaxiNum*>(&d)) {
                f->NUM->setValue(findNumber_);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }
    void TearDown() override {
        // Both clock lambdas capture this fixture, so they have to be withdrawn before it is
        // destroyed. A later reader of the clock would otherwise call into a dead object.
        db::SetClock(nullptr);
        if (savedClock_)
            console::TypeAhead::clock() = savedClock_;
        DesktopTest::TearDown();
    }
    void login(long long user, int profile) { connectAsUser(user, profile); }
    // An order with the given columns; the rest take the table's defaults.
    long long order(const std::string& cols, const std::vector<Value>& vals) {
        // Builds one placeholder per value, so three values give "?, ?, ?". The names in cols must
        // match vals in number and order, and since cols goes into the statement as text it has to
        // be a literal from the test.
        std::string marks;
        for (std::size_t i = 0; i < vals.size(); ++i) marks += i ? ", ?" : "?";
        db::Recordset r =
            admin()->query("INSERT INTO base (" + cols + ") VALUES (" + marks + ") RETURNING UniKey", vals);
        return r["UniKey"].asInt();
    }
    long long scalar(const std::string& sql, const std::vector<Value>& args = {}) {
        // Gives -1 both for no row and for a NULL in the first column, so a caller can test for
        // either with "< 0", as the check that LockUser was cleared does. It can't tell these from
        // a stored -1.
        db::Recordset r = admin()->query(sql, args);
        return r.empty() || r.row(0).at(0).isNull() ? -1 : r.row(0).at(0).asInt();
    }
    std::vector<long long> keys(const RecordsetModel& m) {
        std::vector<long long> k;
        for (int r = 0; r < m.rowCount(); ++r)
            k.push_back(m.recordset()
                            .row(std::size_t(r))
                            .at(std::size_t(m.recordset().columnIndex("UNIKEY")))
                            .asInt());
        // Sorted so that a comparison looks at which orders are listed and not at their order on
        // screen. Expected vectors must therefore be written in ascending key order, or be sorted
        // before comparing.
        std::sort(k.begin(), k.end());
        return k;
    }
    // viewType has to be set before InitConsole, which makes the first refresh. On return the list
    // is loaded and its row count can be checked at once. Rights and settings a test needs must be
    // in place before this call.
    std::unique_ptr<TFormAdminView> console(int view) {
        auto c = std::make_unique<TFormAdminView>();
        c->viewType = view;
        c->InitConsole();
        return c;
    }
    void key(QWidget* w, int k, const QString& text = QString()) {
        // Delivered straight to the widget with sendEvent, so neither focus nor an active window
        // is needed and the effect is complete on return. The text matters as well as the key
        // code: it carries the character typed.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &release);
    }
    // The order's soft lock, taken for a user over a connection, as his order card takes it.
    static void lockAs(db::Connection& c, long long key, long long user) {
        // ASSERT_TRUE leaves this helper only, not the test that called it. The lock belongs to
        // the connection passed in, so a caller must keep that connection open for as long as the
        // order should count as locked.
        ASSERT_TRUE(dorvik::test::LockOrder(c, key, user));
    }
    // The same lock taken by a program that then ends without closing the card.
    void lockByAProgramThatDies(long long key, long long user) {
        dorvik::test::LockOrderInAProgramThatEnds(adminDef(), key, user);
    }
    // Replaces the profile's rights as a whole: rows missing from the list are gone, and an empty
    // list leaves none. Session().LoadUserRights() then rereads them, so the profile should be
    // that of the user logged in. Tests that look at which actions show build their console after
    // this call.
    void setRights(int profile, const std::vector<std::pair<std::string, std::string>>& granted) {
        auto c = admin();
        c->exec("DELETE FROM ProfileRights WHERE Profile = ?", {Value(profile)});
        for (const auto& [k, d] : granted)
            c->exec("INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (?, ?, ?, 1)",
                    {Value(profile), Value(k), Value(d)});
        Session().LoadUserRights();
    }
    struct Opened {
        long long key;
        bool readOnly;
    };
    std::vector<Opened> cards_;
    int findNumber_ = 0;
    db::DateTime now_ = At(12, 0);
    // Type-ahead time in milliseconds, which stands still unless a test adds to it. Keys sent
    // without moving it count as typed at the same instant, so no test waits in real time for a
    // window to run out.
    long long ms_ = 100000;
    std::function<long long()> savedClock_;
};

// ---- the list call of each view ----

TEST_P(ConsoleTest, TheListCallOfEachViewSendsOnlyWhatIsSet) {
    struct Case {
        const char* name;
        std::function<void(TFormAdminView&)> setup;
        std::function<void(const db::Call&)> check;
    };
    const std::vector<Case> cases{
        {"empty states filter is NULL", [](TFormAdminView& c) { c.statesFilter.clear(); },
         [](const db::Call& q) { EXPECT_TRUE(q.get("@zakazplaceS").isNull()); }},
        {"states filter sent as it is",
         [](TFormAdminView& c) { c.statesFilter = QStringLiteral(" IN (1,2)"); },
         [](const db::Call& q) { EXPECT_EQ(q.get("@zakazplaceS").asText(), " IN (1,2)"); }},
        {"lock filter not sent by default", [](TFormAdminView&) {},
         [](const db::Call& q) { EXPECT_FALSE(q.has("@LOCKBAS")); }},
        {"operator lock filter 0", [](TFormAdminView& c) { c.lockFilter = 0; },
         [](const db::Call& q) { EXPECT_EQ(q.get("@LOCKBAS").asInt(), 0); }},
        {"dates only when set", [](TFormAdminView& c) { c.date1 = At(0, 0); },
         [](const db::Call& q) {
             // An unset date is left out of the call, which is why the check asks has() and not
             // whether the value is NULL.
             EXPECT_TRUE(q.has("@Date1"));
             EXPECT_FALSE(q.has("@Date2"));
         }},
        {"phone key instead of the phone",
         [](TFormAdminView& c) {
             // The key and the telephone text are both set to show which one wins. The key is
             // joined to the conditions already there, giving " AND isOwn=1 AND PhoneKey=7", and
             // the text 900 isn't sent at all.
             c.phoneKey = 7;
             c.clientTel = QStringLiteral("900");
             c.extraConditions = QStringLiteral(" AND isOwn=1");
         },
         [](const db::Call& q) {
             EXPECT_EQ(q.get("@SelectOrder").asText(), " AND isOwn=1 AND PhoneKey=7");
             EXPECT_FALSE(q.has("@CLIENTTEL"));
         }},
        {"phone when there is no key", [](TFormAdminView& c) { c.clientTel = QStringLiteral("900"); },
         [](const db::Call& q) {
             EXPECT_EQ(q.get("@CLIENTTEL").asText(), "900");
             EXPECT_TRUE(q.get("@SelectOrder").isNull());
         }},
        {"sort after the conditions",
         [](TFormAdminView& c) {
             c.extraConditions = QStringLiteral(" AND isOwn=1");
             // Direction 2 stands for DESC and 1 for ASC. The sort travels in the same parameter
             // as the conditions, so it has to come last: a condition appended after ORDER BY
             // would not be valid SQL.
             c.sortDirection = 2;
             c.sortField = "TAXINUM";
         },
         [](const db::Call& q) {
             EXPECT_EQ(q.get("@SelectOrder").asText(), " AND isOwn=1 ORDER BY TAXINUM DESC");
         }},
        {"filters and user",
         [](TFormAdminView& c) {
             c.taxiNumFilter = Value(-1);
             c.sourceFilter = Value(3);
             c.radistToOperator = true;
         },
         [](const db::Call& q) {
             EXPECT_EQ(q.get("@TaxiNum").asInt(), -1);
             EXPECT_EQ(q.get("@ModuleType").asInt(), 3);
             EXPECT_TRUE(q.get("@RadistToOperatorParam").asBool());
             // The user comes from the login in SetUp; the case itself sets no user.
             EXPECT_EQ(q.get("@CurrentUserUniKey").asInt(), 1);
         }},
    };
    // Each case gets a new console that is configured and asked for its call without InitConsole.
    // No list is loaded, and no setting of one case can leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFormAdminView v;
        c.setup(v);
        c.check(v.listCall());
    }
}

// The key condition goes into the call that is sent and isn't written back to extraConditions. If
// it were, each refresh would add another copy, and after two the text would read " AND PhoneKey=7
// AND PhoneKey=7". The second order shares the telephone text but has key 8, so it must stay out.
TEST_P(ConsoleTest, ThePhoneKeyConditionIsAddedOncePerQuery) {
    order("ZAKAZPLACE, PhoneKey, Phone", {Value(1), Value(7), Value("900")});
    order("ZAKAZPLACE, PhoneKey, Phone", {Value(1), Value(8), Value("900")});
    auto c = std::make_unique<TFormAdminView>();
    c->phoneKey = 7;
    c->InitConsole();
    c->RefreshList();
    c->RefreshList();
    EXPECT_EQ(c->model->rowCount(), 1);
    EXPECT_EQ(c->extraConditions, QString());
    EXPECT_EQ(c->listCall().get("@SelectOrder").asText(), " AND PhoneKey=7");
}

TEST_P(ConsoleTest, RefreshKeepsTheOrderCountsRowsAndRebuildsItsCallEveryTwelfthTime) {
    const long long a = order("ZAKAZPLACE, DateIn", {Value(1), Value(At(9, 0))});
    const long long b = order("ZAKAZPLACE, DateIn", {Value(1), Value(At(10, 0))});
    const long long c = order("ZAKAZPLACE, DateIn", {Value(1), Value(At(11, 0))});
    auto v = console(0);
    EXPECT_EQ(v->StatusBar->text(), QStringLiteral("Всего: 3"));
    // A refresh replaces the rows, so the selection can't be carried over by row number alone.
    // Placing it on the middle order shows the difference, since a selection falling back to the
    // first row would land on another key.
    ASSERT_TRUE(v->locate(b));
    v->RefreshList();
    EXPECT_EQ(v->currentKey(), b) << "the selection is kept by key";
    // Deleted over the admin connection, without the console being told, as when a colleague
    // deletes the order. The next refresh finds no row for the remembered key.
    admin()->exec("DELETE FROM base WHERE UniKey = ?", {Value(b)});
    v->RefreshList();
    EXPECT_EQ(v->MainGrid->currentIndex().row(), 0) << "a vanished order leaves the first row";
    EXPECT_EQ(v->StatusBar->text(), QStringLiteral("Всего: 2"));
    (void)a;
    (void)c;
    // Built at the first refresh (InitConsole's) and then at every twelfth.
    for (int i = 0; i < 22; ++i) v->RefreshList();
    // Counting InitConsole's refresh, the two above and the 22 of the loop, this is the 25th.
    // Rebuilds twelve apart fall on the 1st, 13th and 25th, which makes 3.
    EXPECT_EQ(v->parameterRebuilds, 3);
}

TEST_P(ConsoleTest, ARefreshWithTheConnectionClosedOnlyLogs) {
    order("ZAKAZPLACE", {Value(1)});
    auto v = console(0);
    ASSERT_EQ(v->model->rowCount(), 1);
    // Closes the link the console itself reads through. The refresh that follows must neither
    // empty the list nor show a message nor reconnect, since it may run while nobody is at the
    // screen.
    DbLink().CloseConnection();
    v->RefreshList();
    EXPECT_EQ(v->model->rowCount(), 1) << "the list stays as it was";
    EXPECT_TRUE(ui_.messages.empty()) << "no recovery was started";
    EXPECT_FALSE(DbLink().connected());
}

// ---- what the database selects ----

TEST_P(ConsoleTest, TheListSelectsByEveryFilterOnBothDatabases) {
    // The six orders differ so that each case below has its own set of hits. This one serves the
    // text search: "ленина" in lower case has to find "Ленина ул.", and "1112" has to match in the
    // middle of the number.
    const long long search =
        order("ZAKAZPLACE, ModuleType, DateIn, Phone, StreetFrom, UserCreate",
              {Value(1), Value(1), Value(At(9, 0)), Value("+79001112233"), Value("Ленина ул."), Value(2)});
    const long long driven = order("ZAKAZPLACE, ModuleType, Driver, TAXINUM, DateIn, Phone, StreetFrom",
                                   {Value(2), Value(2), Value(1), Value(101), Value(At(10, 0)),
                                    Value("+79005556677"), Value("Советская ул.")});
    // DateIn 11:00 equals @Date2 of the period case, and this order isn't expected there, while
    // the one at 9:00, equal to @Date1, is. The period takes its start in and leaves its end out.
    const long long predv =
        order("ZAKAZPLACE, ModuleType, isPredv, DateIn", {Value(11), Value(3), Value(1), Value(At(11, 0))});
    // Open in another operator's card.
    const long long locked =
        order("ZAKAZPLACE, ModuleType, DateIn", {Value(10), Value(4), Value(At(11, 30))});
    // Held in a variable to the end of the test, because the lock lives with this connection. A
    // temporary would be gone before the cases run, and the "unlocked only" case would list the
    // order.
    auto holder = admin();
    lockAs(*holder, locked, 2);
    // A partner's order with ModuleType 1. The exchange case, which asks for 5, still expects it
    // beside the closed order that does carry 5, so that filter goes by more than the stored
    // module type.
    const long long partner = order("ZAKAZPLACE, ModuleType, isOwn, ZembaKey, ZembaExchange, DateIn",
                                    {Value(13), Value(1), Value(0), Value(7001), Value(1), Value(At(8, 0))});
    const long long closed = order("ZAKAZPLACE, ModuleType, Driver, TAXINUM, DateIn",
                                   {Value(100), Value(5), Value(2), Value(102), Value(At(7, 0))});
    using Keys = std::vector<long long>;
    struct Case {
        const char* name;
        std::function<void(db::Call&)> params;
        Keys expected;
    };
    // @TaxiNum is a choice as well as a number: 0 gives orders without a driver and leaves
    // pre-orders out, -1 those with a driver, -2 the pre-orders, and a positive number one call
    // sign. The case for 101 thus finds just the order driven under that sign.
    const std::vector<Case> cases{
        {"all", [](db::Call&) {}, {search, driven, predv, locked, partner, closed}},
        {"open states",
         [](db::Call& q) { q.set("@zakazplaceS", "<100"); },
         {search, driven, predv, locked, partner}},
        {"listed states", [](db::Call& q) { q.set("@zakazplaceS", " IN (1,11)"); }, {search, predv}},
        {"unlocked only",
         [](db::Call& q) { q.set("@LOCKBAS", 0); },
         {search, driven, predv, partner, closed}},
        {"without a driver", [](db::Call& q) { q.set("@TaxiNum", 0); }, {search, locked, partner}},
        {"with a driver", [](db::Call& q) { q.set("@TaxiNum", -1); }, {driven, closed}},
        {"pre-orders", [](db::Call& q) { q.set("@TaxiNum", -2); }, {predv}},
        {"a call sign", [](db::Call& q) { q.set("@TaxiNum", 101); }, {driven}},
        {"SMS", [](db::Call& q) { q.set("@ModuleType", 2); }, {driven}},
        {"from the exchange", [](db::Call& q) { q.set("@ModuleType", 5); }, {partner, closed}},
        {"period", [](db::Call& q) { q.set("@Date1", At(9, 0)).set("@Date2", At(11, 0)); }, {search, driven}},
        {"street and phone",
         [](db::Call& q) { q.set("@STREETFROM", "ленина").set("@CLIENTTEL", "1112"); },
         {search}},
        {"radio: waiting of one operator",
         [](db::Call& q) { q.set("@RadistView", 1).set("@CurrentUserUniKey", 2); },
         {search}},
        {"handed back to the operator who took it",
         [](db::Call& q) { q.set("@RadistToOperatorParam", true).set("@CurrentUserUniKey", 1); },
         {search, driven, predv, partner, closed}},
        {"search conditions",
         [](db::Call& q) { q.set("@SelectOrder", " AND isOwn=1 AND Driver=1 AND bbb.GeoFrom IS NULL"); },
         {driven}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new call for each case, so a parameter set by one can't narrow the next. The rows are
        // read through the console's own link but without a console, which keeps the database's
        // selection apart from what the view sends.
        db::Call q("base_up");
        q.set("@R", proc::base_up::Consoles);
        c.params(q);
        RecordsetModel m;
        m.setRecordset(DbLink().conn().open(q));
        Keys expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys(m), expected);
    }
    // The same procedure with another @R, which picks the orders being carried out. "<100" drops
    // the closed order although it has a driver, and the orders without one drop out as well.
    db::Call lower("base_up");
    lower.set("@R", proc::base_up::InProgress).set("@zakazplaceS", "<100");
    RecordsetModel m;
    m.setRecordset(DbLink().conn().open(lower));
    EXPECT_EQ(keys(m), Keys{driven});
}

TEST_P(ConsoleTest, AStatesFilterThatIsNotAListOfStatesIsRefused) {
    order("ZAKAZPLACE", {Value(1)});
    // The states filter reaches the database as a piece of a condition. Forms such as "<100" and "
    // IN (1,11)" pass in the test above; these carry a second statement, an OR, an empty list and
    // a trailing comment, and each must be refused with an error, not run.
    for (const char* bad : {" IN (1); DELETE FROM base", "=1 OR 1=1", " IN ()", "<100 --"}) {
        SCOPED_TRACE(bad);
        db::Call q("base_up");
        q.set("@R", proc::base_up::Consoles).set("@zakazplaceS", bad);
        EXPECT_THROW(DbLink().conn().open(q), db::DbError);
    }
    // One of the refused texts holds a DELETE, so the order still being there shows that no part
    // of it ran.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM base"), 1);
}

TEST_P(ConsoleTest, TheSearchDialogsConditionsRunOnTheDatabase) {
    admin()->exec("INSERT INTO LegalPerson (OrgName) VALUES ('ООО Перевозчик')");
    const long long lp = scalar("SELECT MAX(UniKey) FROM LegalPerson");
    admin()->exec("INSERT INTO Cars (GOV_NUMBER, Driver, LegalPerson) VALUES ('Х001ХХ', 1, ?)", {Value(lp)});
    const long long car = scalar("SELECT MAX(UniKey) FROM Cars");
    // Puts driver 1 into the organisation's car from 6:00, before the order's DateBegin of 9:05.
    // The legal person is reached from the order by way of the driver and his car, so all three
    // rows are needed for the search to hit.
    admin()->exec("INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN) VALUES (1, ?, 101, ?)",
                  {Value(car), Value(At(6, 0))});
    const long long hit = order("ZAKAZPLACE, Driver, isClearing, DateIn, DateBegin",
                                {Value(100), Value(1), Value(1), Value(At(9, 0)), Value(At(9, 5))});
    // Also a clearing order at the same hour, but its driver 2 was given no car of this
    // organisation. It would be listed if the search dropped the legal person and kept isClearing
    // alone.
    order("ZAKAZPLACE, Driver, isClearing, DateIn", {Value(100), Value(2), Value(1), Value(At(9, 0))});
    const long long history = order("ZAKAZPLACE, DateIn", {Value(1), Value(At(9, 30))});
    admin()->exec("INSERT INTO HISTORY (BaseKey, ACTIONDATE, UserKey) VALUES (?, ?, 2)",
                  {Value(history), Value(At(9, 30))});

    TFormFind f;
    f.FormShow();
    f.isClearing->button(2)->setChecked(true);
    f.LegalPerson->setCurrentIndex(f.LegalPerson->findData(QVariant::fromValue(static_cast<qlonglong>(lp))));
    TFormAdminView v;
    f.FillConsole(v);
    EXPECT_TRUE(
        v.extraConditions.startsWith(QStringLiteral(" AND isClearing=1 AND EXISTS (SELECT 1 FROM Cars ccc")));
    // Set after FillConsole, so that this value stands whatever the dialog put there, and before
    // InitConsole, which loads the list with it. From midnight on, the orders of the morning are
    // inside.
    v.date1 = At(0, 0);
    v.InitConsole();
    EXPECT_EQ(keys(*v.model), std::vector<long long>{hit});

    TFormFind g;
    g.FormShow();
    // The order was inserted without UserCreate; it is the HISTORY row that names user 2. The
    // search by user has to look through the history to find it.
    g.User->setCurrentIndex(g.User->findData(QVariant::fromValue(2LL)));
    g.OrderKey->setValue(static_cast<int>(history));
    TFormAdminView w;
    g.FillConsole(w);
    w.date1 = At(0, 0);
    w.InitConsole();
    EXPECT_EQ(keys(*w.model), std::vector<long long>{history});
}

TEST_P(ConsoleTest, TheSearchDialogKeepsCallSignAndDriverTogetherAndHidesCriteriaWithoutRights) {
    setRights(1, {{"FF_FieldUser", "Visible"}});
    TFormFind f;
    f.FormShow();
    EXPECT_FALSE(f.PanelUser->isHidden());
    EXPECT_TRUE(f.PanelGeoRegion->isHidden());
    // The missing right does more than hide the panel: FormShow doesn't fill the list behind it
    // either. Rights must therefore be loaded before the dialog is shown.
    EXPECT_EQ(f.GeoRegion->count(), 0) << "the hidden list is not loaded";
    f.TaxiNum->setText(QString());
    // Each character arrives as its own key press with key code 0, so the field can judge it by
    // its text alone. Of "1a0b2" the digits stay and give 102.
    for (QChar ch : QStringLiteral("1a0b2")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(f.TaxiNum, &press);
    }
    EXPECT_EQ(f.TaxiNum->text(), QStringLiteral("102")) << "letters are dropped";
    // Called directly, as when the field is left. Call sign and driver then follow each other: 102
    // selects driver 2, an unknown 999 falls back to 0 and clears the driver, and choosing driver
    // 3 writes 103 back into the field.
    f.TaxiNumExit();
    EXPECT_EQ(ChosenKey(f.Driver).asInt(), 2);
    f.TaxiNum->setText(QStringLiteral("999"));
    f.TaxiNumExit();
    EXPECT_EQ(f.TaxiNum->text(), QStringLiteral("0"));
    EXPECT_TRUE(ChosenKey(f.Driver).isNull() || ChosenKey(f.Driver).asInt() == 0);
    f.Driver->setCurrentIndex(f.Driver->findData(QVariant::fromValue(3LL)));
    EXPECT_EQ(f.TaxiNum->text(), QStringLiteral("103"));
}

// ---- rights per view ----

TEST_P(ConsoleTest, RightsAreLookedUpWithThePrefixOfTheView) {
    order("ZAKAZPLACE", {Value(1)});
    // The same action is governed by another right in each view: the names start with A_ in view
    // 0, O_ in view 1, AT_ in view 2 and UL_ in view 5. A_New therefore gives nothing to the
    // operator's console. Visible and Enabled are separate grants, and with Visible alone an
    // action shows but can't be used.
    setRights(1, {{"A_New", "Visible"},
                  {"A_New", "Enabled"},
                  {"O_ZakazFilter_SMS", "Visible"},
                  {"AT_SaveColumn", "Visible"},
                  {"AT_SaveColumn", "Enabled"},
                  {"UL_MakeCallAcceptor", "Visible"}});
    auto adminView = console(0);
    EXPECT_TRUE(adminView->action(QStringLiteral("New"))->isVisible());
    EXPECT_TRUE(adminView->action(QStringLiteral("New"))->isEnabled());
    EXPECT_FALSE(adminView->action(QStringLiteral("Del"))->isVisible());
    EXPECT_FALSE(adminView->action(QStringLiteral("ZAll"))->isVisible())
        << "A_ZakazFilter_ZAll is not granted";
    auto op = console(1);
    EXPECT_TRUE(op->action(QStringLiteral("FilterSMS"))->isVisible());
    EXPECT_FALSE(op->action(QStringLiteral("FilterSMS"))->isEnabled());
    EXPECT_FALSE(op->action(QStringLiteral("FilterPhone"))->isVisible());
    EXPECT_FALSE(op->action(QStringLiteral("New"))->isVisible());
    auto today = console(2);
    EXPECT_TRUE(today->action(QStringLiteral("GridPattern"))->isEnabled());
    EXPECT_TRUE(today->action(QStringLiteral("FilterSMS"))->isVisible())
        << "view 2 leaves the source filters as designed";
    auto ours = console(5);
    EXPECT_TRUE(ours->action(QStringLiteral("MakeCallAcceptor"))->isVisible());
    EXPECT_FALSE(ours->action(QStringLiteral("MakeCallAcceptor"))->isEnabled());
    EXPECT_FALSE(ours->action(QStringLiteral("CardView"))->isVisible());
    EXPECT_FALSE(ours->action(QStringLiteral("ZakazCopy"))->isVisible());
    EXPECT_FALSE(ours->action(QStringLiteral("ZakazPlaces"))->isVisible());
    // Giving an order back to the exchange needs the right of taking ours back.
    EXPECT_FALSE(ours->action(QStringLiteral("ZakazReturnToExchange"))->isVisible());
}

TEST_P(ConsoleTest, TodaysOrdersReadOnlyHideTheWritingActionsAndOpenCardsReadOnly) {
    const long long k = order("ZAKAZPLACE, DateIn", {Value(1), Value(At(9, 0))});
    std::vector<std::pair<std::string, std::string>> rights;
    for (const char* s : {"AT_New", "AT_Del", "AT_ZakazCopy", "AT_Up"})
        for (const char* d : {"Visible", "Enabled"}) rights.emplace_back(s, d);
    setRights(1, rights);
    // The first console shows that the granted rights do make New visible. Otherwise the hidden
    // actions below could be put down to missing rights and not to the read-only one.
    auto writable = console(2);
    EXPECT_TRUE(writable->action(QStringLiteral("New"))->isVisible());
    // One more row, AllToday with ReadOnly, is added to the same rights. It outweighs AT_New,
    // AT_Del and AT_ZakazCopy, which are still granted, but leaves Up in use: the order can be
    // looked at in a read-only card.
    rights.emplace_back("AllToday", "ReadOnly");
    setRights(1, rights);
    auto v = console(2);
    EXPECT_TRUE(v->GetReadOnly());
    for (const char* n : {"New", "Del", "ZakazCopy"})
        EXPECT_FALSE(v->action(QString::fromLatin1(n))->isVisible()) << n;
    EXPECT_TRUE(v->action(QStringLiteral("Up"))->isEnabled());
    v->UpExecute();
    ASSERT_EQ(cards_.size(), 1u);
    EXPECT_EQ(cards_[0].key, k);
    EXPECT_TRUE(cards_[0].readOnly);
}

// ---- filters, sort, type-ahead ----

TEST_P(ConsoleTest, DistributionButtonsAreOneGroupAndSourceFiltersExcludeEachOther) {
    order("ZAKAZPLACE, ModuleType", {Value(1), Value(1)});
    order("ZAKAZPLACE, ModuleType, Driver", {Value(2), Value(2), Value(1)});
    auto v = console(0);
    EXPECT_TRUE(v->action(QStringLiteral("ZAll"))->isChecked());
    v->action(QStringLiteral("ZInProgress"))->trigger();
    EXPECT_EQ(v->model->rowCount(), 1);
    // Adds up the checked states as 0 or 1. A sum of exactly 1 means the earlier button was
    // released when the new one went down.
    int pressed = 0;
    for (const char* n : {"ZAll", "ZInSeach", "ZInProgress", "ZInPredv"})
        pressed += v->action(QString::fromLatin1(n))->isChecked();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(v->taxiNumFilter.asInt(), -1);
    v->action(QStringLiteral("ZAll"))->trigger();
    EXPECT_TRUE(v->taxiNumFilter.isNull());

    v->action(QStringLiteral("FilterPhone"))->trigger();
    EXPECT_EQ(v->sourceFilter.asInt(), 1);
    v->action(QStringLiteral("FilterSMS"))->trigger();
    EXPECT_FALSE(v->action(QStringLiteral("FilterPhone"))->isChecked());
    EXPECT_EQ(v->sourceFilter.asInt(), 2);
    EXPECT_EQ(v->model->rowCount(), 1);
    // Triggering the source filter that is already on switches it off and clears the value, unlike
    // the distribution buttons, where ZAll is the way back. Both orders are listed again.
    v->action(QStringLiteral("FilterSMS"))->trigger();
    EXPECT_TRUE(v->sourceFilter.isNull());
    EXPECT_EQ(v->model->rowCount(), 2);
}

TEST_P(ConsoleTest, TitleClicksStepTheSortAndViewsZeroAndOneRememberIt) {
    order("ZAKAZPLACE, TAXINUM", {Value(1), Value(5)});
    order("ZAKAZPLACE, TAXINUM", {Value(1), Value(9)});
    auto v = console(0);
    // Positions of the call sign and date columns in the console's grid. sortBy takes such a
    // position, as a click on a column title would give it, and finds the field name itself.
    const int taxi = 3, date = 4;
    auto first = [&] { return v->valueAt(0, "TAXINUM").asInt(); };
    v->sortBy(taxi);
    EXPECT_EQ(v->listCall().get("@SelectOrder").asText(), " ORDER BY TAXINUM ASC");
    EXPECT_EQ(first(), 5);
    v->sortBy(taxi);
    EXPECT_EQ(first(), 9);
    v->sortBy(taxi);
    EXPECT_TRUE(v->listCall().get("@SelectOrder").isNull());
    // The step runs ascending, descending, none, and belongs to the console and not to a column.
    // After the full round this click is ascending on the call sign, so the next one, on the date,
    // gives descending at once.
    v->sortBy(taxi);
    v->sortBy(date);
    EXPECT_EQ(v->listCall().get("@SelectOrder").asText(), " ORDER BY DATEIN DESC")
        << "the step ignores the field";

    // The remembered sorts are shared by the consoles of the whole program, so they are cleared
    // first. A value left by an earlier console would otherwise decide the checks below.
    TFormAdminView::AdminSort() = {};
    TFormAdminView::OperatorSort() = {};
    {
        // The inner block matters: a console hands over its sort when it is destroyed, at the
        // closing brace. Without the block the three would still be alive at the checks, and the
        // two stores would be empty.
        TFormAdminView admin;
        admin.viewType = 0;
        admin.remembersSort = true;
        admin.sortDirection = 1;
        admin.sortField = "PRICE";
        TFormAdminView op;
        op.viewType = 1;
        op.remembersSort = true;
        op.sortDirection = 2;
        op.sortField = "DATEIN";
        TFormAdminView today;
        today.viewType = 2;
        today.remembersSort = true;
        today.sortDirection = 2;
        today.sortField = "TAXINUM";
    }
    EXPECT_EQ(TFormAdminView::AdminSort().state, 1);
    EXPECT_EQ(TFormAdminView::AdminSort().field, "PRICE");
    EXPECT_EQ(TFormAdminView::OperatorSort().field, "DATEIN");
    TFormAdminView ours;
    ours.viewType = 5;
    ours.takeSort(TFormAdminView::AdminSort());
    EXPECT_EQ(ours.listCall().get("@SelectOrder").asText(), " ORDER BY PRICE ASC");
}

TEST_P(ConsoleTest, TypedDigitsFindACallSignWithinTheirTimeWindow) {
    const long long twelve = order("ZAKAZPLACE, TAXINUM, DateIn", {Value(1), Value(12), Value(At(9, 0))});
    const long long three = order("ZAKAZPLACE, TAXINUM, DateIn", {Value(1), Value(3), Value(At(10, 0))});
    order("ZAKAZPLACE, TAXINUM, DateIn", {Value(1), Value(1), Value(At(11, 0))});
    auto v = console(0);
    key(v->MainGrid, Qt::Key_1, QStringLiteral("1"));
    // 2400 ms after the 1 the next digit still joins it, making 12. After 2501 ms more the 3
    // starts a new number; had it joined, 123 would match no order and the selection would stay on
    // 12.
    ms_ += 2400;
    key(v->MainGrid, Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(v->currentKey(), twelve);
    ms_ += 2501;
    key(v->MainGrid, Qt::Key_3, QStringLiteral("3"));
    EXPECT_EQ(v->currentKey(), three);
    // The clock stands still here, so the nines join the 3 already typed and the number outgrows
    // an int. The selection must stay where it is, and not jump to whatever a wrapped number would
    // match.
    for (int i = 0; i < 11; ++i) key(v->MainGrid, Qt::Key_9, QStringLiteral("9"));
    EXPECT_EQ(v->currentKey(), three) << "a number beyond 32 bits locates nothing";
    key(v->MainGrid, Qt::Key_Escape);
    EXPECT_TRUE(v->typeAhead.text().isEmpty());
}

// ---- opening, the find by call sign and its one-shot filter ----

TEST_P(ConsoleTest, FindByCallSignOpensASingleHitAndFiltersSeveralUntilTheNextNew) {
    login(2, 2);
    const long long one = order("ZAKAZPLACE, TAXINUM, Driver", {Value(2), Value(101), Value(1)});
    order("ZAKAZPLACE, TAXINUM, Driver", {Value(2), Value(102), Value(2)});
    order("ZAKAZPLACE, TAXINUM, Driver", {Value(3), Value(102), Value(2)});
    order("ZAKAZPLACE", {Value(1)});
    auto v = console(1);
    // Pressed first so that there is a filter to come back to. It lists the three orders with a
    // driver, and the find by call sign must set this choice aside without losing it.
    v->action(QStringLiteral("ZInProgress"))->trigger();
    ASSERT_EQ(v->model->rowCount(), 3);
    // Call sign 101 has one order, so its card opens straight away. The 102 used next has two, and
    // there the console narrows the list and leaves the choice to the user.
    findNumber_ = 101;
    v->FindTaxiNumExecute();
    ASSERT_EQ(cards_.size(), 1u);
    EXPECT_EQ(cards_[0].key, one);
    EXPECT_EQ(scalar("SELECT V_OPERATOR FROM base WHERE UniKey = ?", {Value(one)}), 1) << "marked seen";
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base WHERE UniKey = ?", {Value(one)}), 0)
        << "the lock went with the card";

    findNumber_ = 102;
    v->FindTaxiNumExecute();
    EXPECT_TRUE(v->oneShotSearch);
    EXPECT_EQ(v->model->rowCount(), 2);
    v->RefreshList();
    EXPECT_EQ(v->model->rowCount(), 2) << "the filter holds over refreshes";
    v->NewExecute();  // the card is cancelled
    EXPECT_FALSE(v->oneShotSearch);
    EXPECT_EQ(v->taxiNumFilter.asInt(), -1) << "back to the distribution button pressed before";
    EXPECT_EQ(v->model->rowCount(), 3);
    EXPECT_TRUE(v->action(QStringLiteral("ZInProgress"))->isChecked());
}

TEST_P(ConsoleTest, OurOrderOnTheExchangeOpensOnlyForAnAdministratorWhoSaysSo) {
    const long long k = order("ZAKAZPLACE, ZembaKey, ZembaExchange", {Value(17), Value(5001), Value(1)});
    login(2, 2);
    auto v = console(1);
    // No row is picked beforehand; the order is the one in the list and is current after loading.
    // The operator is turned back before the lock step, so LOCKBAS must still be 0.
    v->UpExecute();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              QStringLiteral(
                  "Заказ находится на сервере обмена.\nДля возврата заказа выберите \"Вернуть заказ\" из "
                  "контекстного меню.\nРедактировать заказ может только Администратор."));
    EXPECT_TRUE(cards_.empty());
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base WHERE UniKey = ?", {Value(k)}), 0) << "no lock taken";

    login(1, 1);
    ui_.messages.clear();
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    auto a = console(0);
    a->UpExecute();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.startsWith(
        QStringLiteral("Заказ находится на сервере обмена. Вы хотите его открыть?")));
    EXPECT_TRUE(cards_.empty());
    // With no answer set, the fixture's own reply applies, and here it lets the order open. The
    // same goes for the other tests that put ui_.answer back to nullptr.
    ui_.answer = nullptr;
    a->UpExecute();
    ASSERT_EQ(cards_.size(), 1u);
    EXPECT_EQ(cards_[0].key, k);
}

TEST_P(ConsoleTest, ACopyOpensTheNewOrderAndACopyOfNothingOpensNothing) {
    // The source is in state 8 with a driver and another user's lock mark. The copy must keep what
    // the client said, such as telephone and street, and drop what belongs to the running order:
    // it starts in state 1, without a driver and unlocked.
    const long long k = order("ZAKAZPLACE, Driver, TAXINUM, Phone, StreetFrom, Price, LOCKBAS, LockUser",
                              {Value(8), Value(1), Value(101), Value("+79001112233"), Value("Ленина ул."),
                               Value(250), Value(1), Value(2)});
    auto v = console(0);
    v->ZakazCopyExecute();
    ASSERT_EQ(cards_.size(), 1u);
    EXPECT_NE(cards_[0].key, k);
    EXPECT_EQ(v->model->rowCount(), 2) << "refreshed";
    db::Recordset copy = admin()->query(
        "SELECT ZAKAZPLACE, Driver, TAXINUM, Phone, StreetFrom, LOCKBAS FROM base WHERE UniKey = ?",
        {Value(cards_[0].key)});
    EXPECT_EQ(copy["ZAKAZPLACE"].asInt(), 1);
    EXPECT_TRUE(copy["Driver"].isNull());
    EXPECT_EQ(copy["Phone"].asText(), "+79001112233");
    EXPECT_EQ(copy["LOCKBAS"].asInt(), 0);

    db::Call gone("base_up");
    // @UNIKEY goes in as the order to copy and comes back as the key of the new one. For an order
    // that doesn't exist it comes back as 0, and the console has to take that as nothing to open.
    gone.set("@R", proc::base_up::Copy).out("@UNIKEY", 999999).set("@CurrentUserUniKey", 1);
    DbLink().conn().execute(gone);
    EXPECT_EQ(gone.get("@UNIKEY").asInt(), 0);
    admin()->exec("DELETE FROM base WHERE UniKey = ?", {Value(k)});
    cards_.clear();
    v->ZakazCopyExecute();  // the selected order vanished meanwhile
    EXPECT_TRUE(cards_.empty());
    EXPECT_EQ(v->model->rowCount(), 1) << "the list still refreshed";
}

// ---- exchange commands ----

TEST_P(ConsoleTest, ExchangeCommandsCheckInTheirOrderAndQueueTheirCommand) {
    // One row of the table: the order as stored, the console action run on it, and either the
    // message that refuses it or the command expected in the queue. The action is a pointer to
    // member, so methods of the same shape share one loop.
    struct Case {
        const char* name;
        std::string cols;
        std::vector<Value> vals;
        void (TFormAdminView::*action)();
        const char* message;  // nullptr: the command is queued
        int command;
        // Says which key the queue carries. An order being published has no exchange key yet, so
        // its own UniKey is sent; the other queued commands name the order by its ZembaKey.
        bool byOwnKey;
    };
    // Each refused order passes the checks before the one it is meant to meet. The partner's
    // order, for example, has an exchange key, so it gets past "not published" and is stopped as
    // not ours.
    const std::vector<Case> cases{
        {"return: never published",
         "ZAKAZPLACE, isOwn",
         {Value(1), Value(0)},
         &TFormAdminView::ZakazReturnExecute,
         "Заказ еще не поступил на биржу",
         0,
         false},
        {"return: a partner's",
         "ZAKAZPLACE, isOwn, ZembaKey, ZembaExchange",
         {Value(13), Value(0), Value(7001), Value(1)},
         &TFormAdminView::ZakazReturnExecute,
         "Это не наш заказ, вернуть с биржи невозможно",
         0,
         false},
        {"return: accepted elsewhere",
         "ZAKAZPLACE, ZembaKey, ZembaExchange, ZembaAcceptor, ZembaOrderState",
         {Value(1), Value(5002), Value(1), Value(77), Value(3)},
         &TFormAdminView::ZakazReturnExecute,
         "Заказ уже приняло другое такси, возврат невозможен",
         0,
         false},
        {"return: ours",
         "ZAKAZPLACE, ZembaKey, ZembaExchange",
         {Value(17), Value(5001), Value(1)},
         &TFormAdminView::ZakazReturnExecute,
         nullptr,
         1,
         false},
        {"give back: ours",
         "ZAKAZPLACE, ZembaKey, ZembaExchange",
         {Value(17), Value(5001), Value(1)},
         &TFormAdminView::ZakazReturnToExchangeExecute,
         "Это наш собственный заказ, вернуть на биржу невозможно",
         0,
         false},
        {"give back: a partner's",
         "ZAKAZPLACE, isOwn, ZembaKey, ZembaExchange",
         {Value(13), Value(0), Value(7001), Value(1)},
         &TFormAdminView::ZakazReturnToExchangeExecute,
         nullptr,
         4,
         false},
        {"publish: already",
         "ZAKAZPLACE, ZembaKey, ZembaExchange",
         {Value(17), Value(5001), Value(1)},
         &TFormAdminView::ZembaSendNewOrderExecute,
         "Данный заказ опубликован на бирже",
         0,
         false},
        {"publish: has a driver",
         "ZAKAZPLACE, Driver",
         {Value(2), Value(1)},
         &TFormAdminView::ZembaSendNewOrderExecute,
         "Водитель уже назначен на заказ",
         0,
         false},
        {"publish", "ZAKAZPLACE", {Value(1)}, &TFormAdminView::ZembaSendNewOrderExecute, nullptr, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so the console's current order is the new one and
        // SELECT ZembaKey FROM base has one row to read.
        admin()->exec("DELETE FROM base");
        admin()->exec("DELETE FROM ZembaCommand");
        const long long k = order(c.cols, c.vals);
        ui_.messages.clear();
        auto v = console(0);
        (v.get()->*c.action)();
        if (c.message) {
            ASSERT_EQ(ui_.messages.size(), 1u);
            EXPECT_EQ(ui_.messages[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZembaCommand"), 0);
            continue;
        }
        // A queued command also leaves one message, the question put before it. The message count
        // is the same as for a refusal, so the rows of ZembaCommand are what tells the two apart.
        ASSERT_EQ(ui_.messages.size(), 1u) << "the question";
        db::Recordset cmd =
            admin()->query("SELECT OrderId, Command, ZembaExchange, UserKey FROM ZembaCommand");
        ASSERT_EQ(cmd.recordCount(), 1u);
        EXPECT_EQ(cmd["Command"].asInt(), c.command);
        EXPECT_EQ(cmd["OrderId"].asInt(), c.byOwnKey ? k : scalar("SELECT ZembaKey FROM base"));
        EXPECT_EQ(cmd["UserKey"].asInt(), 1);
    }
    // No answers the question: nothing is queued.
    admin()->exec("DELETE FROM base");
    admin()->exec("DELETE FROM ZembaCommand");
    order("ZAKAZPLACE", {Value(1)});
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    console(0)->ZembaSendNewOrderExecute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZembaCommand"), 0);
}

TEST_P(ConsoleTest, CallingTheAcceptorNeedsAnAcceptedOrderWithAKnownTelephone) {
    order("ZAKAZPLACE", {Value(1)});
    auto v = console(0);
    v->MakeCallAcceptorExecute();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Заказ не был никем принят на бирже."));
    // Names an acceptor, 79, for whom ZembaTaxi has no row yet. That reaches the second refusal,
    // the unknown telephone; inserting the row afterwards opens the way to the call.
    admin()->exec("UPDATE base SET ZembaKey = 5002, ZembaExchange = 1, ZembaAcceptor = 79");
    v->RefreshList();
    v->MakeCallAcceptorExecute();
    EXPECT_EQ(ui_.messages.back().text, QStringLiteral("Телефон акцептора заказа неизвестен."));
    admin()->exec(
        "INSERT INTO ZembaTaxi (ClientId, ZembaExchange, TaxiName, DispatchPhone) VALUES (79, 1, 'П', "
        "'+7(495)555-77-77')");
    v->RefreshList();
    QString dialled;
    long long forOrder = 0;
    // The hook is shared by the program and the replacement refers to local variables of this
    // test. It is put back right after the call, so nothing can dial through it once they are
    // gone.
    const Hook<bool(const QString&, long long)> dial = TelephonyHook().DialPhone;
    TelephonyHook().DialPhone = [&](const QString& n, long long o) {
        dialled = n;
        forOrder = o;
        return true;
    };
    v->MakeCallAcceptorExecute();
    TelephonyHook().DialPhone = dial;
    // The number is stored with brackets and dashes and must be dialled without them, the leading
    // plus kept.
    EXPECT_EQ(dialled, QStringLiteral("+74955557777"));
    EXPECT_EQ(forOrder, v->currentKey());
}

// ---- unlock, delete, seen ----

TEST_P(ConsoleTest, OnlyTheUnlockRightFreesAnotherUsersLock) {
    const long long k = order("ZAKAZPLACE", {Value(1)});
    auto holder = admin();
    lockAs(*holder, k, 2);
    // The order road's own release leaves another user's lock.
    db::Call own("LOCK_ROW");
    // User 1 asks to release a lock that user 2 holds. The call raises no error and simply leaves
    // the mark, unlike the forced release below, which fails for a profile without the right.
    own.set("@R", proc::LOCK_ROW::Unlock).set("@UNIKEY", k).set("@UNIKEY_USER", 1);
    DbLink().conn().execute(own);
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base"), 1);

    login(3, 2);
    // Strips the profile of its rights. The refusal then comes from the database call itself, so
    // it holds even where no button was hidden.
    setRights(2, {});
    db::Call forced("LOCK_ROW");
    forced.set("@R", proc::LOCK_ROW::ForceUnlock).set("@UNIKEY", k).set("@UNIKEY_USER", 3);
    EXPECT_THROW(DbLink().conn().execute(forced), db::DbError);
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base"), 1);

    login(1, 1);
    auto v = console(0);
    EXPECT_EQ(v->valueAt(0, "LOCKBAS").asInt(), 1);
    v->UnLockExecute();
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base"), 0);
    // scalar gives -1 for NULL, so a value below zero means the name of the holder was cleared
    // along with the mark.
    EXPECT_TRUE(scalar("SELECT LockUser FROM base") < 0);
}

TEST_P(ConsoleTest, DeleteAsksAndMarkSeenFollowsTheProfileType) {
    const long long k = order("ZAKAZPLACE, StreetFrom", {Value(1), Value("Ленина ул.")});
    auto v = console(0);
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    v->DelExecute();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Вы действительно хотите удалить заказ?\nЛенина ул."));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM base"), 1);
    login(2, 2);
    auto op = console(1);
    // Logged in as profile 2, the operator marks V_OPERATOR by viewing the card. The flag depends
    // on who is logged in, so the console is built after the second login.
    op->CardViewExecute();
    EXPECT_EQ(scalar("SELECT V_OPERATOR FROM base WHERE UniKey = ?", {Value(k)}), 1);
    ui_.answer = nullptr;
    // Grants the delete right under the operator's prefix, O_. With the answer back to the
    // fixture's own, the same question that was refused above now deletes the order, and the list
    // is read again.
    setRights(2, {{"O_Del", "Visible"}, {"O_Del", "Enabled"}});
    op->DelExecute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM base"), 0);
    EXPECT_EQ(op->model->rowCount(), 0);
}

// ---- the window of a phone's orders ----

TEST_P(ConsoleTest, ThePhonesOrdersWindowListsThatPhoneOnly) {
    const long long mine = order("ZAKAZPLACE, Phone, PhoneKey, DateIn",
                                 {Value(1), Value("+79001112233"), Value(5), Value(At(9, 0))});
    order("ZAKAZPLACE, Phone, PhoneKey, DateIn",
          {Value(100), Value("+79001112233"), Value(5), Value(At(8, 0))});
    order("ZAKAZPLACE, Phone", {Value(1), Value("+79009998877")});
    // A record with neither telephone nor key returns 0, and a telephone without orders returns
    // -1. A caller can thus tell "nothing to look for" from "nothing found"; an accepted window
    // returns the key of the order.
    TPhoneRecord none;
    EXPECT_EQ(ShowOrdersOfPhone(none, 4, 0, false), 0);
    TPhoneRecord stranger;
    stranger.Phone = QStringLiteral("+70000000000");
    EXPECT_EQ(ShowOrdersOfPhone(stranger, 4, 0, false), -1);

    TPhoneRecord caller;
    caller.Phone = QStringLiteral("+79001112233");
    caller.PhoneKey = 5;
    int listed = -1;
    QString caption;
    // Looks into the window while it is open, since the console inside it goes with the dialog.
    // The list is read-only and its timer is off, so it isn't refreshed under the user while he
    // chooses.
    ui_.dialog = [&](QDialog& d) {
        auto* c = d.findChild<TFormAdminView*>();
        listed = c ? c->model->rowCount() : -1;
        caption = d.windowTitle();
        EXPECT_TRUE(c && c->GetReadOnly());
        EXPECT_FALSE(c && c->Timer1->isActive());
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(ShowOrdersOfPhone(caller, 0, 30, true), mine);
    EXPECT_EQ(listed, 1) << "open orders only";
    EXPECT_EQ(caption, QStringLiteral("Список заказов для номера +79001112233"));
    ShowOrdersOfPhone(caller, 4, 0, false);
    EXPECT_EQ(listed, 2);
}

// ---- the radio console ----

// ---- the view the user left ----

int SectionOf(const RecordsetModel& m, const char* field) {
    // The position of a field among the model's columns, which is also the header's logical
    // section, so it holds even if the user moves columns about. It is -1 for a field the layout
    // lacks; a caller has to check before using it.
    for (std::size_t i = 0; i < m.columns().size(); ++i)
        if (db::SameName(m.columns()[i].field, field))
            return static_cast<int>(i);
    return -1;
}

// A width the user set stays: "статус" dragged narrower by its title's edge and the width his
// stored layout gives "Откуда" survive two refreshes (Ctrl+R) and a restart of the console,
// while "Телефон клиента", which he never set, still grows to the numbers it shows.
TEST_P(ConsoleTest, WidthsTheUserSetSurviveRefreshesAndARestart) {
    auto c = admin();
    // The form's shared layout, with a default width for each column. The insert after the loop
    // adds a row for user 1 alone, which sets "Откуда" to 60 in place of 110.
    for (const auto& [field, title, width] :
         {std::tuple{"ZAKAZPLACE", "-", 26}, std::tuple{"PLACE_NAME", "статус", 122},
          std::tuple{"STREETFROM", "Откуда", 110}, std::tuple{"CLIENTTEL", "Телефон клиента", 40}})
        c->exec(
            "INSERT INTO GridPatterns (FormName, FieldName, DefDisplayName, DefWidth) VALUES (?, ?, ?, ?)",
            {Value("FormRadistView"), Value(field), Value(title), Value(width)});
    c->exec(
        "INSERT INTO GridPatternsUser (GridPattern, UserKey, DisplayName, Width) SELECT UniKey, 1, 'Откуда', "
        "60 "
        "FROM GridPatterns WHERE FormName = 'FormRadistView' AND FieldName = 'STREETFROM'");
    for (int i = 0; i < 3; ++i)
        order("ZAKAZPLACE, StreetFrom, Phone", {Value(1), Value("Проспект Победы"), Value("+79001112233")});

    auto widths = [](TFormRadistView& r) {
        QHeaderView* h = r.GridUp->horizontalHeader();
        const RecordsetModel& m = *r.upModel();
        return std::tuple{h->sectionSize(SectionOf(m, "PLACE_NAME")),
                          h->sectionSize(SectionOf(m, "STREETFROM")),
                          h->sectionSize(SectionOf(m, "CLIENTTEL"))};
    };
    int narrowed = 0;
    {
        TFormRadistView r;
        r.resize(1200, 600);
        ASSERT_TRUE(ActivateAndWait(&r));
        // Several rounds, because handling one event can post others, such as layout and resize
        // work. Widths read too early could be those from before the columns were fitted.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QHeaderView* h = r.GridUp->horizontalHeader();
        const int state = SectionOf(*r.upModel(), "PLACE_NAME");
        ASSERT_GE(state, 0);
        const int before = h->sectionSize(state);
        EXPECT_GE(before, 122);
        // The last pixel inside the column's title, where the header takes hold of the edge. A
        // column starting at 26 and 122 wide ends at 26 + 122 - 1 = 147. Dragging from there 60
        // pixels to the left narrows this column and not its neighbour.
        const int edge = h->sectionViewportPosition(state) + before - 1;
        Drag(h->viewport(), QPoint(edge, h->height() / 2), QPoint(edge - 60, h->height() / 2));
        narrowed = h->sectionSize(state);
        ASSERT_LT(narrowed, before) << "the drag narrowed the column";
        EXPECT_EQ(std::get<1>(widths(r)), 60) << "the stored layout's width";
        EXPECT_GT(std::get<2>(widths(r)), 40) << "a width never set grows to its texts";
        for (int refresh = 1; refresh <= 2; ++refresh) {
            SCOPED_TRACE(refresh);
            // A new order before each Ctrl+R makes the refresh visible in the row count: 4 rows
            // after the first, 5 after the second. Unchanged widths would say little if the list
            // had not been read again.
            order("ZAKAZPLACE, Phone", {Value(1), Value("+79001112233")});
            Press(&r, Qt::Key_R, Qt::ControlModifier);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_EQ(r.upModel()->rowCount(), 3 + refresh) << "Ctrl+R read the list again";
            // The telephone column is compared with itself, so this line pins the first two widths
            // only. That column may grow with its texts, and the next line asks just that it stays
            // above its default of 40.
            EXPECT_EQ(widths(r), std::tuple(narrowed, 60, std::get<2>(widths(r))));
            EXPECT_GT(std::get<2>(widths(r)), 40);
        }
    }
    // The console opened again, as after a restart of the program.
    TFormRadistView again;
    again.resize(1200, 600);
    ASSERT_TRUE(ActivateAndWait(&again));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(std::get<0>(widths(again)), narrowed);
    EXPECT_EQ(std::get<1>(widths(again)), 60);
    EXPECT_GT(std::get<2>(widths(again)), 40);
}

// A refresh leaves the view where the user put it: the order he stands on found again, and
// the vertical and horizontal scroll kept, also with no order chosen; in the radio console's
// upper list and in the operator's console.
TEST_P(ConsoleTest, ARefreshKeepsTheOrderAndTheScrollPosition) {
    // Sixty rows with long enough texts to scroll both ways. They have no driver and call sign 0,
    // so the radio console's upper list and the operator's list both show them.
    for (int i = 0; i < 60; ++i)
        order("ZAKAZPLACE, TAXINUM, StreetFrom, Phone",
              {Value(1), Value(0), Value("Улица " + std::to_string(i)),
               Value("+7900111" + std::to_string(2200 + i))});
    TFormRadistView radio;
    auto operatorView = console(1);
    const struct {
        const char* name;
        QWidget* window;
        QTableView* grid;
        std::function<long long()> current;
    } consoles[] = {
        {"radio", &radio, radio.GridUp, [&] { return radio.Up->currentKey(); }},
        {"operator", operatorView.get(), operatorView->MainGrid, [&] { return operatorView->currentKey(); }},
    };
    for (const auto& k : consoles) {
        // Kept small on purpose, so that the grid has something to scroll in both directions. The
        // two ASSERT_GT checks below make sure of it: a position of 0 would also survive a refresh
        // that resets the scroll.
        k.window->resize(700, 420);
        ASSERT_TRUE(ActivateAndWait(k.window));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        for (bool chosen : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (chosen ? ", an order chosen" : ", none chosen"));
            k.grid->setFocus();
            k.grid->selectRow(0);
            if (chosen)
                for (int i = 0; i < 30; ++i) Press(k.window, Qt::Key_Down);
            else {
                // clear() drops the current index as well as the selection; clearSelection() would
                // leave an order current, and the refresh could then find its way back by that
                // order's key.
                k.grid->selectionModel()->clear();
                k.grid->verticalScrollBar()->setValue(k.grid->verticalScrollBar()->maximum() / 2);
            }
            // With no order chosen there is no key to compare, and the scroll position alone has
            // to hold.
            const long long stood = chosen ? k.current() : 0;
            k.grid->horizontalScrollBar()->setValue(k.grid->horizontalScrollBar()->maximum());
            const int v = k.grid->verticalScrollBar()->value(), h = k.grid->horizontalScrollBar()->value();
            ASSERT_GT(v, 0);
            ASSERT_GT(h, 0);
            for (int refresh = 1; refresh <= 2; ++refresh) {
                SCOPED_TRACE(refresh);
                k.grid->setFocus();
                Press(k.window, Qt::Key_R, Qt::ControlModifier);
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                EXPECT_EQ(k.grid->verticalScrollBar()->value(), v);
                EXPECT_EQ(k.grid->horizontalScrollBar()->value(), h);
                if (chosen) {
                    EXPECT_EQ(k.current(), stood);
                }
            }
        }
        // Put away before the next console is activated, so that the keys pressed for one don't
        // meet the other's window.
        k.window->hide();
    }
}

TEST_P(ConsoleTest, TheRadioConsoleListsWaitingAndCarriedOrdersAndItsLowerSearchEnds) {
    // Set before the console is shown, since the lists are loaded with it in force. A later change
    // of the setting would need a refresh to take effect.
    Local().isShowLockedOrders = false;
    const long long waiting = order("ZAKAZPLACE, TAXINUM, UserCreate", {Value(1), Value(0), Value(2)});
    // Another operator has this one open: his program and its connection are alive.
    auto holder = admin();
    lockAs(*holder, order("ZAKAZPLACE", {Value(1)}), 2);
    order("ZAKAZPLACE, UserCreate", {Value(9), Value(1)});
    // The lower list takes the orders in states 2, 8 and 12, each with a driver. The upper one
    // takes states 1 and 9, without the order that is locked, hence 2 above and 3 below.
    const long long carried = order("ZAKAZPLACE, Driver, TAXINUM", {Value(2), Value(1), Value(42)});
    order("ZAKAZPLACE, Driver, TAXINUM", {Value(8), Value(2), Value(102)});
    order("ZAKAZPLACE, Driver, TAXINUM", {Value(12), Value(2), Value(102)});
    TFormRadistView r;
    r.FormShow();
    EXPECT_EQ(r.upModel()->rowCount(), 2) << "the locked order is not listed";
    EXPECT_EQ(r.downModel()->rowCount(), 3);
    EXPECT_EQ(r.CountUp->text(), QStringLiteral("Всего заказов в очереди: 2"));
    EXPECT_EQ(r.CountDown->text(), QStringLiteral("Всего заказов на исполнении: 3"));

    r.OperatorList->setCurrentIndex(r.OperatorList->findData(QVariant::fromValue(2LL)));
    // The operator chosen counts only while this box is checked: with it, the list holds the
    // orders user 2 created; unchecked, both waiting orders return although the operator stays
    // chosen.
    r.OnlyFrom->setChecked(true);
    EXPECT_EQ(keys(*r.upModel()), std::vector<long long>{waiting});
    r.OnlyFrom->setChecked(false);
    EXPECT_EQ(r.upModel()->rowCount(), 2);

    findNumber_ = 102;
    r.FindTaxiNumExecute(true);
    EXPECT_EQ(r.downModel()->rowCount(), 2);
    // Changes the filter of the upper list, which refreshes the console. The lower search is kept
    // apart from it in lowerTaxiNum and must not be lost on the way.
    r.setDistribution(Value(0), QStringLiteral("ZInSeach"));
    EXPECT_EQ(r.downModel()->rowCount(), 2) << "the lower search holds over refreshes";
    r.UpExecute();  // the card is cancelled
    EXPECT_EQ(r.downModel()->rowCount(), 3) << "and ends at the next order action";
    EXPECT_TRUE(r.lowerTaxiNum.isNull());
    (void)carried;
}

// An operator's program that ends with an order's card open leaves the order locked. The
// lock stays, but it hides the order no more: both consoles list it with its lock picture,
// and a dispatcher with the unlock right frees it there. A live holder's lock still hides.
// A program killed with an order's card open leaves its mark in the row, but no lock: the
// order shows unlocked on both consoles and the dispatcher opens it in the card; a live
// holder's order stays hidden and opens read-only at most.
TEST_P(ConsoleTest, AnOrderLockedByAProgramThatIsGoneIsNoLongerLocked) {
    Local().isShowLockedOrders = false;
    const long long orphan = order("ZAKAZPLACE", {Value(1)});
    const long long held = order("ZAKAZPLACE", {Value(1)});
    const long long free = order("ZAKAZPLACE", {Value(1)});
    lockByAProgramThatDies(orphan, 2);
    auto holder = admin();
    lockAs(*holder, held, 3);
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base WHERE UniKey = ?", {Value(orphan)}), 1)
        << "the mark itself stays";

    // The server may list a closed connection's process for a moment after the program ended.
    TFormRadistView r;
    r.FormShow();
    // Refreshes every 50 ms, for about 5 seconds at most, until the freed order shows. If it never
    // does, the loop ends anyway and the check below reports the keys found.
    for (int i = 0; i < 100 && keys(*r.upModel()).size() < 2; ++i) {
        ::usleep(50000);
        r.RefreshExecute();
    }
    EXPECT_EQ(keys(*r.upModel()), (std::vector<long long>{orphan, free}))
        << "the live holder's order stays hidden";
    // The operator's console, with locked orders hidden as the default setting has it.
    TFormAdminView operatorView;
    operatorView.viewType = 1;
    operatorView.lockFilter = 0;
    operatorView.InitConsole();
    EXPECT_EQ(keys(*operatorView.model), (std::vector<long long>{orphan, free}));
    ASSERT_TRUE(r.Up->locate(orphan));
    const db::Recordset& rows = r.upModel()->recordset();
    const int row = r.Up->MainGrid->currentIndex().row();
    // The list gives 0 while the row in base still holds 1, as checked above. What the consoles
    // show as locked follows the live lock and not the mark left in the row.
    EXPECT_EQ(rows.row(std::size_t(row)).at(std::size_t(rows.columnIndex("LOCKBAS"))).asInt(), 0)
        << "shown without the lock picture";

    // Enter opens it in the card, to be worked on, and the card's lock is now the
    // dispatcher's.
    long long lockedBy = 0;
    // Takes the place of the fixture's handler in order to read LockUser while the card is open.
    // After closing, the lock has been let go and the name would be gone.
    ui_.dialog = [&](QDialog& d) {
        if (auto* card = qobject_cast<TFormAddZakaz*>(&d)) {
            cards_.push_back({card->model().orderKey(), card->model().isReadOnly()});
            lockedBy =
                scalar("SELECT LockUser FROM base WHERE UniKey = ?", {Value(card->model().orderKey())});
        }
        return int(QDialog::Rejected);
    };
    Activate(&r);
    r.GridUp->setFocus();
    Press(&r, Qt::Key_Return);
    ASSERT_EQ(cards_.size(), 1u);
    EXPECT_EQ(cards_[0].key, orphan);
    EXPECT_FALSE(cards_[0].readOnly);
    EXPECT_EQ(lockedBy, 1);
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base WHERE UniKey = ?", {Value(orphan)}), 0) << "let go on closing";
    EXPECT_EQ(scalar("SELECT LOCKBAS FROM base WHERE UniKey = ?", {Value(held)}), 1);

    // On PostgreSQL a lock lives with the server process of its connection: once the holder's
    // connection is gone, its order comes into sight. (On SQLite it lives with the holder's
    // program, which here is this one and still runs.)
    if (GetParam() != db::Backend::PostgreSQL)
        return;
    // Gives up the holder's connection, and its lock with it. The server may need a moment to
    // notice, so the list is again polled until the third order appears.
    holder.reset();
    for (int i = 0; i < 100 && keys(*r.upModel()).size() < 3; ++i) {
        ::usleep(50000);
        r.RefreshExecute();
    }
    EXPECT_EQ(keys(*r.upModel()), (std::vector<long long>{orphan, held, free}));
}

TEST_P(ConsoleTest, TheRadioConsolesOrderActionsFollowItsRightsAndDigitsInTheLowerGridMoveTheUpper) {
    order("ZAKAZPLACE, TAXINUM", {Value(1), Value(7)});
    const long long fortyTwo = order("ZAKAZPLACE, TAXINUM", {Value(9), Value(42)});
    order("ZAKAZPLACE, Driver, TAXINUM", {Value(2), Value(1), Value(101)});
    // R_Up is granted as Visible without Enabled, so the opening actions stay unusable in both
    // lists, while Del has both grants. R_New is missing, which hides copying.
    setRights(1, {{"R_Up", "Visible"}, {"R_Del", "Visible"}, {"R_Del", "Enabled"}});
    TFormRadistView r;
    r.FormShow();
    EXPECT_FALSE(r.action(QStringLiteral("upTaxi"))->isEnabled())
        << "opening an order in progress needs R_Up";
    EXPECT_FALSE(r.action(QStringLiteral("Up"))->isEnabled());
    EXPECT_FALSE(r.action(QStringLiteral("ZakazCopy"))->isVisible()) << "a copy is a new order: R_New";
    EXPECT_TRUE(r.action(QStringLiteral("Del"))->isEnabled());
    key(r.GridDown, Qt::Key_4, QStringLiteral("4"));
    // 2900 ms between the digits still make 42 here, although in the other console's grid a gap of
    // 2501 ms starts a new number. The digits go to the lower grid, but the order found is one of
    // the upper list.
    ms_ += 2900;
    key(r.GridDown, Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(r.Up->currentKey(), fortyTwo);
    key(r.GridDown, Qt::Key_Return);
    EXPECT_TRUE(cards_.empty()) << "Enter runs upTaxi only with its right";
}

// Ins on either console takes an order by telephone: the card names its kind and the
// "Телефонные" filter finds it.
TEST_P(ConsoleTest, InsOnEitherConsoleTakesATelephoneOrder) {
    std::vector<QString> kinds;
    // Works the card as an operator would: fills in the trip and presses F1 to save. The card
    // isn't run modally, so its result is set to 0 first; what is returned afterwards is then the
    // outcome of F1.
    ui_.dialog = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZakaz*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        Activate(card);
        kinds.push_back(Shows(*card, QStringLiteral("ModuleTypeLabel")));
        EXPECT_TRUE(TypeTrip(*card, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"),
                             QStringLiteral("Садовая ул.")));
        card->setResult(0);
        Press(card, Qt::Key_F1);
        card->hide();
        return card->result();
    };
    auto admin = console(0);
    Activate(admin.get());
    admin->MainGrid->setFocus();
    Press(admin.get(), Qt::Key_Insert);
    TFormRadistView radio;
    radio.FormShow();
    Activate(&radio);
    radio.GridUp->setFocus();
    Press(&radio, Qt::Key_Insert);
    EXPECT_EQ(kinds, (std::vector<QString>{QStringLiteral("Телефонный звонок"),
                                           QStringLiteral("Телефонный звонок")}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM base WHERE ModuleType = 1"), 2);
    // The total equals the count by kind, so each Ins stored one order and none of another kind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM base"), 2);
    admin->action(QStringLiteral("FilterPhone"))->trigger();
    EXPECT_EQ(keys(*admin->model).size(), 2u) << "the telephone filter lists both";
    admin->action(QStringLiteral("FilterWEB"))->trigger();
    EXPECT_TRUE(keys(*admin->model).empty());
}

// A fresh install has no per-user key: a car that is late is painted in the missing value's
// colour (yellow), not in a colour 0 (black).
TEST_P(ConsoleTest, WithoutAPerUserKeyALateCarIsPaintedYellow) {
    // Starts from default settings, with no stored key to read, so ReadRegistry must return false
    // and leave usable colours behind. Values kept from an earlier test would hide a missing
    // default.
    Local() = LocalSettings{};
    ASSERT_FALSE(RegistryKeyExists());
    EXPECT_FALSE(Local().ReadRegistry());
    ASSERT_TRUE(Refs().LoadServerProperties());  // the state a car's time runs in
    ASSERT_NE(Server().ZakazPlaceBegin, 0);
    // The car set off at 11:00 with 10 minutes to the client, so at 12:00 it is 50 minutes late.
    // Both seen flags are set to keep the unseen colouring out of the picture.
    order("ZAKAZPLACE, Driver, DateBegin, TIMETOCLIENT, V_OPERATOR, V_RADIST",
          {Value(Server().ZakazPlaceBegin), Value(1), Value(At(11, 0)), Value(10), Value(1), Value(1)});
    auto c = console(0);
    ASSERT_EQ(c->model->rowCount(), 1);
    int street = -1;
    // The column is found by its title, because its position depends on the layout in force.
    for (int col = 0; col < c->model->columnCount(); ++col)
        if (c->model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Откуда"))
            street = col;
    ASSERT_GE(street, 0);
    const QVariant bg = c->model->data(c->model->index(0, street), Qt::BackgroundRole);
    ASSERT_TRUE(bg.isValid());
    EXPECT_EQ(bg.value<QBrush>().color(), ColorFromNumber(0xFFFF));
}

// ---- painting ----

class PaintTest : public ::testing::Test {
  protected:
    // These tests need no database: the rows are made in memory, and the model's sense of "now"
    // comes from the clock set here.
    void SetUp() override {
        db::SetClock([this] { return now_; });
    }
    void TearDown() override { db::SetClock(nullptr); }
    std::unique_ptr<ZakazModel> model(std::vector<std::vector<Value>> rows) {
        auto m = std::make_unique<ZakazModel>();
        ZakazModel& z = *m;
        // The limits the painting works with: an order in the ArrivalGiven state counts down, a
        // wait of more than 60 seconds is coloured, and late cars get 65535. State 1 has the
        // colour 0 on purpose, to show that 0 means no colour of its own.
        z.paint.zakazPlaceBegin = proc::ZakazPlace::ArrivalGiven;
        z.paint.timeSeachTaxiNum = 60;
        z.paint.expiredColor = 65535;
        z.paint.stateColors = {{1, 0}, {100, 255}};
        db::Recordset rs({"UNIKEY", "ZAKAZPLACE", "LOCKBAS", "ImageIndex", "DateBegin", "TIMETOCLIENT",
                          "DATEIN", "Driver", "V_OPERATOR", "V_RADIST", "PLACE_NAME", "PREDV_DATETIME",
                          "PREDV_MIN"});
        for (auto& r : rows) rs.addRow(std::move(r));
        // Tests name these columns by number: 0 is the state picture, 1 the countdown, 2 the
        // state's name and 3 an ordinary cell that takes the colours of the row. STREETFROM isn't
        // among the fields of the rows, so cell 3 serves for its colours alone.
        z.setColumns({{"ZAKAZPLACE", QStringLiteral("-")},
                      {"TimeToClientUpdate", QStringLiteral("t")},
                      {"PLACE_NAME", QStringLiteral("s")},
                      {"STREETFROM", QStringLiteral("f")}});
        z.setRows(std::move(rs));
        return m;
    }
    static std::vector<Value> row(long long state, int lock, const Value& begin, long long ttc,
                                  const Value& in, const Value& driver, int seen = 1) {
        // The thirteen values must stay in the order of the fields listed in model(). The argument
        // seen fills both V_OPERATOR and V_RADIST, so such an order is seen by both sides or by
        // neither.
        return {Value(1), Value(state), Value(lock), Value(3),   begin,   Value(ttc), in,
                driver,   Value(seen),  Value(seen), Value("x"), Value(), Value(0)};
    }
    QColor background(const ZakazModel& m, int r, int c) {
        // A cell without a background gives a default brush here, whose colour is black. To check
        // that a cell has no colour, ask the model's data for isValid() and don't use this helper.
        return m.data(m.index(r, c), Qt::BackgroundRole).value<QBrush>().color();
    }
    // Returns the text colour, not a typeface. The raw variant is kept so that a test can ask
    // whether a colour was given at all.
    QVariant font(const ZakazModel& m, int r, int c) { return m.data(m.index(r, c), Qt::ForegroundRole); }
    db::DateTime now_ = At(12, 0);
};

// Cell texts as the list frames write them: money as "0.##", dates by their column's
// pattern (the common two-digit fields directly, anything else through Qt), numbers and texts.
TEST_F(PaintTest, CellTextsFollowTheListFormats) {
    // Each part of this date and time is below ten except the year, so a missing leading zero
    // would show in the text.
    const db::DateTime d = db::DateTime::FromCivil(2026, 3, 2, 6, 5, 9);
    // Currency counts ten-thousandths: 1505000 is 150.5 and 500 is 0.05, with trailing zeros
    // dropped. A date without a pattern, a zero date and a NULL all give an empty text.
    struct Case {
        Value v;
        const char* pattern;
        QString text;
    } cases[] = {
        {Value(db::Currency{1505000}), "", QStringLiteral("150.5")},
        {Value(db::Currency{1500000}), "", QStringLiteral("150")},
        {Value(db::Currency{500}), "", QStringLiteral("0.05")},
        {Value(db::Currency{0}), "", QStringLiteral("0")},
        {Value(42), "", QStringLiteral("42")},
        {Value("Садовая ул."), "", QStringLiteral("Садовая ул.")},
        {Value(d), "dd.mm.yyyy hh:nn:ss", QStringLiteral("02.03.2026 06:05:09")},
        {Value(d), "hh:nn dd.mm", QStringLiteral("06:05 02.03")},
        {Value(d), "d.m.yy", FormatDateTime(d, QStringLiteral("d.m.yy"))},
        {Value(d), "dd mmm yyyy", FormatDateTime(d, QStringLiteral("dd mmm yyyy"))},
        {Value(d), "", QString()},
        {Value(db::DateTime{0}), "dd.mm.yyyy", QString()},
        {Value(), "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern);
        ZakazModel m;
        db::Recordset rs({"ZAKAZPLACE", "V"});
        rs.addRow({Value(2), c.v});
        GridColumn col("V", QStringLiteral("v"));
        col.datePattern = QString::fromLatin1(c.pattern);
        m.setColumns({col});
        m.setRows(std::move(rs));
        EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), c.text);
    }
    // Columns set again after the rows: the cells follow the new columns.
    ZakazModel m;
    db::Recordset rs({"A", "B"});
    rs.addRow({Value("a"), Value("b")});
    m.setColumns({{"A", QStringLiteral("a")}, {"B", QStringLiteral("b")}});
    m.setRows(std::move(rs));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("a"));
    m.setColumns({{"B", QStringLiteral("b")}, {"A", QStringLiteral("a")}});
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("b"));
}

TEST_F(PaintTest, StateCellShowsTheLockInsteadOfTheStatePicture) {
    auto mp = model({row(1, 1, {}, 0, {}, {}), row(1, 0, {}, 0, {}, {})});
    ZakazModel& m = *mp;
    const QPixmap lock = ZakazPicture(PictureSet::General, kLockPicture);
    const QPixmap state = ZakazPicture(PictureSet::ZakazPlace, 3);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DecorationRole).value<QPixmap>().toImage(), lock.toImage());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::DecorationRole).value<QPixmap>().toImage(), state.toImage());
    // Guards the two comparisons above. If the pictures were the same, or both failed to load, a
    // mix-up of lock and state would go unnoticed.
    EXPECT_NE(lock.toImage(), state.toImage());
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::DisplayRole).isValid());
}

TEST_F(PaintTest, CountdownReadsWholeMinutesAndTurnsRedAtTheDeadline) {
    struct Case {
        db::DateTime begin;
        long long ttc;
        long long state;
        const char* text;
        bool red;
    };
    // Time left is begin plus the minutes to the client, less now. For 11:51:30 and 10 minutes
    // that is 12:01:30 less 12:00, or 01:30. At the deadline and past it the text stays at 00:00
    // and the cell is red, and with no minutes given there is no countdown.
    const std::vector<Case> cases{
        {At(11, 51, 30), 10, 2, "01:30", false},  // 90 seconds left
        {At(12, 0), 90, 2, "90:00", false},       // an hour and a half does not wrap
        {At(11, 50), 10, 2, "00:00", true},       // the deadline itself
        {At(11, 0), 10, 2, "00:00", true},
        {At(11, 55), 10, 3, "", false},  // another state has no countdown
        {At(11, 55), 0, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto mp = model({row(c.state, 0, Value(c.begin), c.ttc, {}, {})});
        ZakazModel& m = *mp;
        EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(background(m, 0, 1) == QColor(Qt::red), c.red);
    }
}

TEST_F(PaintTest, WaitingColoursNeverColourAClosedOrderButItsStateColourStays) {
    const Value in(At(11, 58));  // two minutes ago: past the 60 seconds
    // Five rows against the clock of 12:00: waiting without a driver, waiting with one, closed,
    // waiting for just 30 seconds, and a car due at 11:10. The checks below refer to them as rows
    // 0 to 4.
    auto mp =
        model({row(1, 0, {}, 0, in, {}), row(1, 0, {}, 0, in, Value(4)), row(100, 0, {}, 0, in, {}),
               row(1, 0, {}, 0, Value(At(11, 59, 30)), {}), row(2, 0, Value(At(11, 0)), 10, {}, Value(4))});
    ZakazModel& m = *mp;
    EXPECT_EQ(background(m, 0, 3), ColorFromNumber(12498943));
    EXPECT_EQ(font(m, 0, 3).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(background(m, 1, 3), ColorFromNumber(9961417));
    EXPECT_FALSE(m.data(m.index(2, 3), Qt::BackgroundRole).isValid()) << "closed orders never wait";
    EXPECT_EQ(background(m, 2, 2), ColorFromNumber(255)) << "the state colour of a closed order";
    // Column 2 takes the colour of its state if there is one. State 100 has 255 and shows it;
    // state 1 has 0, so the cell falls back to the waiting colour of its row.
    EXPECT_EQ(background(m, 0, 2), ColorFromNumber(12498943)) << "a state colour 0 leaves the row colour";
    EXPECT_FALSE(m.data(m.index(3, 3), Qt::BackgroundRole).isValid()) << "not waiting long yet";
    EXPECT_EQ(background(m, 4, 3), ColorFromNumber(65535)) << "the car is late";
}

TEST_F(PaintTest, UnseenOrdersAreBlueForTheProfileThatHasNotSeenThem) {
    auto mp = model({row(2, 0, {}, 0, {}, {}, 0), row(2, 0, {}, 0, {}, {}, 1)});
    ZakazModel& m = *mp;
    // Changed after the rows were set: the colour is worked out when the cell is asked for, so the
    // same row answers differently for another profile without being loaded again.
    m.paint.userProfile = 2;
    EXPECT_EQ(font(m, 0, 3).value<QBrush>().color(), QColor(Qt::blue));
    EXPECT_FALSE(font(m, 1, 3).isValid());
    m.paint.userProfile = 1;
    EXPECT_FALSE(font(m, 0, 3).isValid());
}

// ---- the demo office ----

class ConsoleDemoTest : public DesktopTest {
  protected:
    // DORVIK_SHOTS names a folder to keep pictures of the screens in.
    void shoot(QWidget& w, const char* name) {
        // Without the variable the pictures are skipped and the test's checks are the same. The
        // window is resized only when a picture is taken.
        if (qEnvironmentVariableIsEmpty("DORVIK_SHOTS"))
            return;
        w.resize(1280, 720);
        SaveShot(w, QString::fromLatin1(name));
    }
};

TEST_P(ConsoleDemoTest, TheDemoOfficeShowsOrdersOfEveryKindInBothConsoles) {
    connectAs(1, 1);
    // Administrator by hand, since this fixture doesn't go through ConsoleTest's login. Reference
    // data and rights are loaded before any console is built, as the consoles draw on both.
    Session().user.isAdmin = true;
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    // Another operator has one of the orders open.
    auto holder = this->admin();
    db::Call lock("LOCK_ROW");
    lock.set("@R", proc::LOCK_ROW::Lock)
        .set("@UNIKEY", holder->query("SELECT MIN(UniKey) AS K FROM base WHERE ZAKAZPLACE = 1")["K"].asInt())
        .set("@UNIKEY_USER", 2);
    // The answer row has to say 1, meaning the lock was taken. The connection in holder must stay
    // open to the end, or the locked order the checks look for would no longer show as locked.
    ASSERT_EQ(holder->open(lock)["ret"].asInt(), 1);
    TFormAdminView admin;
    admin.viewType = 0;
    admin.setWindowTitle(QStringLiteral("Консоль Администратора"));
    admin.InitConsole();
    const db::Recordset& rs = admin.model->recordset();
    std::set<long long> states, sources;
    bool locked = false, partner = false, ours = false, predv = false;
    for (int r = 0; r < admin.model->rowCount(); ++r) {
        states.insert(admin.valueAt(r, "ZAKAZPLACE").asInt());
        sources.insert(admin.valueAt(r, "ModuleType").asInt());
        locked = locked || admin.valueAt(r, "LOCKBAS").asInt() == 1;
        // An order with an exchange key is a partner's or ours by its isOwn flag. Orders without
        // such a key count as neither, so the demo data must hold both sorts for the check below
        // to pass.
        partner = partner || (!admin.valueAt(r, "isOwn").asBool() && !admin.valueAt(r, "Zembakey").isNull());
        ours = ours || (admin.valueAt(r, "isOwn").asBool() && !admin.valueAt(r, "Zembakey").isNull());
        predv = predv || admin.valueAt(r, "isPredv").asBool();
    }
    (void)rs;
    // The demo data has to offer at least one order in each of these states and from each source.
    // New demo orders do no harm here, while removing the last one of a kind fails with its number
    // shown.
    for (long long s : {1, 2, 3, 8, 9, 10, 11, 13, 14, 17, 100}) EXPECT_TRUE(states.count(s)) << s;
    for (long long m : {1, 2, 3, 4, 5}) EXPECT_TRUE(sources.count(m)) << m;
    EXPECT_TRUE(locked && partner && ours && predv) << "the other operator's open card shows";
    shoot(admin, "admin_console");

    TFormRadistView radio;
    radio.FormShow();
    EXPECT_GT(radio.upModel()->rowCount(), 0);
    EXPECT_GT(radio.downModel()->rowCount(), 0);
    // The upper list is the waiting one, so no row of it may have a driver. It is checked row by
    // row because the demo data may grow.
    for (int r = 0; r < radio.upModel()->rowCount(); ++r)
        EXPECT_TRUE(radio.Up->valueAt(r, "Driver").isNull());
    shoot(radio, "radio_console");
}

// Runs the suite once for each backend that AllBackends() gives, with the backend's name in the
// test's name, so a failure tells which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ConsoleDemoTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, ConsoleTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
