// The order exchange's screens: the connection editor, the journal with its filters and
// accept, the view of one order, and the side panel's sound.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>

#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/reports/report_engine.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Works the exchange screens against a database, once per backend. A test usually puts its orders
// in with offer(), opens a frame with InitFrame(), calls the frame's own methods or triggers its
// actions, and then reads the tables back through admin() to see what was written. Dialogs opened
// on the way are answered by the handler that onDialog() leaves in ui_.dialog, so it has to be set
// before the call that opens the dialog. Rows written behind an open frame show only after it is
// refreshed.
class ExchangeScreensTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // GTEST_SKIP ends only the function it stands in, so the base SetUp returns here as usual;
        // without this check a skipped test would go on to connect.
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    long long count(const std::string& sql, std::vector<db::Value> args = {}) {
        // The query must name its result n, because the value is read by that column from the
        // first row.
        return admin()->query(sql, args)["n"].asInt();
    }
    // A partner's order that came today.
    // Noon of the day before, whatever the hour the test runs at (30 hours back would be the day
    // before yesterday just after midnight).
    static db::DateTime YesterdayNoon() {
        // The remainder of a division by 86400 is the time since midnight, so taking it off gives
        // today's midnight and 12 hours less gives noon of the day before. At 01:00 that is 13
        // hours back, at 23:00 it is 35.
        const std::int64_t now = db::Now().secs;
        return db::DateTime{now - now % 86400 - 12 * 3600};
    }
    void offer(int orderId, int state, const db::Value& unikey, const db::Value& acceptor,
               std::optional<db::DateTime> at = std::nullopt) {
        // Each order belongs to exchange 1 and publisher 77. The parameter at moves only DATEIN;
        // WriteTime is the present moment in any case, so a test that needs another one updates
        // the row afterwards. The client's telephone is stored empty, which the order view test
        // relies on.
        admin()->exec(
            "INSERT INTO ZembaOrder (OrderId, ZembaExchange, UniKey, Acceptor, ZembaOrderState, Publisher, "
            "DATEIN, "
            "WriteTime, PRICE, CarrierType, CityId, StreetFrom, StreetTo, ClientPhone) "
            "VALUES (?, 1, ?, ?, ?, 77, ?, ?, 250, 1, 77, 'Тверская ул.', 'Арбат ул.', '')",
            {db::Value(orderId), unikey, acceptor, db::Value(state), db::Value(at.value_or(db::Now())),
             db::Value(db::Now())});
    }
    template <class D>
    void onDialog(std::function<int(D&)> fill) {
        // A dialog of another class is rejected, so an unexpected one closes instead of waiting
        // for a user. The handler stays installed until the next onDialog() replaces it.
        ui_.dialog = [fill](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return fill(*x);
            return int(QDialog::Rejected);
        };
    }
    // False means the key is not in the list as it is filtered now, so callers assert it before
    // acting on the current row.
    static bool select(ListFrame& f, long long key) { return f.locate(key); }
    // Under Xvfb with DORVIK_SHOTS set: a picture of the widget as the user sees it.
    static void shoot(QWidget& w, const QString& name) {
        if (qEnvironmentVariableIsEmpty("DORVIK_SHOTS"))
            return;
        // The picture is at least 900 by 500 and grows with the hint: a hint of 1200 by 400 gives
        // 1200 by 500.
        w.resize(w.sizeHint().expandedTo(QSize(900, 500)));
        SaveShot(w, name);
    }
};

TEST_P(ExchangeScreensTest, ANewConnectionStartsFromTheTypesDefaultsAndNeedsAName) {
    TFrameZembaExchange f;
    f.InitFrame();
    // A connection is switched off, never removed: no button offers what cannot be done.
    for (QAction* a : f.toolBar->actions()) EXPECT_NE(a->text(), QStringLiteral("Удалить"));
    // Taken before the new row, so the check below does not depend on how many connections the
    // test data has.
    const std::size_t before = f.model->recordset().recordCount();
    // The expectations in the handler run only if the dialog opens; the counter proves that it
    // did, and once.
    int shown = 0;
    onDialog<TFormAddZembaExchange>([&](TFormAddZembaExchange& d) {
        ++shown;
        EXPECT_EQ(d.fields.value("isEnabled").asInt(), 1);
        EXPECT_EQ(d.fields.value("isLockOwnOrders").asInt(), 1);
        EXPECT_EQ(d.fields.value("isLockForeignOrders").asInt(), 1);
        EXPECT_EQ(d.fields.value("RequestOrderTimeOut").asInt(), 10);
        EXPECT_EQ(d.fields.value("OrderPastUpdateTime").asInt(), 3600);
        EXPECT_EQ(d.fields.value("TimeToLiveSec").asInt(), 120);
        EXPECT_EQ(d.fields.text("ServerAddress"), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(d.fields.value("ServerPort").asInt(), 7700);
        EXPECT_EQ(d.ProviderComment->text(), QStringLiteral("Обмен заказами между службами такси"));
        // Without a name the card stays open.
        d.accept();
        // The refused accept() leaves the result at 0, so the same dialog can be filled in and
        // accepted further down.
        EXPECT_TRUE(ui_.saw(QStringLiteral("не введено наименование")));
        EXPECT_EQ(d.result(), 0);
        shoot(d, QStringLiteral("exchange_connection"));
        d.fields.setValue("UEName", db::Value("Областная биржа"));
        d.fields.setValue("UserPassword", db::Value("секрет"));
        // Deliberately too short a lifetime: the stored row is expected to hold at least 10, not
        // the 3 set here.
        d.fields.setValue("TimeToLiveSec", db::Value(3));
        return int(QDialog::Accepted);
    });
    f.New();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.model->recordset().recordCount(), before + 1);
    db::Recordset row = admin()->query("SELECT * FROM ZembaExchange WHERE UEName = 'Областная биржа'");
    ASSERT_EQ(row.recordCount(), 1u);
    // The card took 3, so a value of 10 or more shows that the lower limit was applied before the
    // row was stored.
    EXPECT_GE(row["TimeToLiveSec"].asInt(), 10);
    EXPECT_EQ(row["isLockOwnOrders"].asInt(), 1);
    EXPECT_EQ(row["isLockForeignOrders"].asInt(), 1);
    EXPECT_EQ(row["ServerPort"].asInt(), 7700);
    EXPECT_EQ(row["UserPassword"].asText(), "секрет");

    // Editing shows each lock flag from its own column and writes both back.
    admin()->exec("UPDATE ZembaExchange SET isLockOwnOrders = 0, isLockForeignOrders = 1 WHERE UEKey = 1");
    // The flags were changed in the table directly, so the frame has to read its rows again before
    // the card opens.
    f.Refresh();
    ASSERT_TRUE(select(f, 1));
    onDialog<TFormAddZembaExchange>([&](TFormAddZembaExchange& d) {
        EXPECT_EQ(d.fields.value("isLockOwnOrders").asInt(), 0);
        EXPECT_EQ(d.fields.value("isLockForeignOrders").asInt(), 1);
        // The provider of a stored connection cannot be changed in its card.
        EXPECT_FALSE(d.fields.control("UEProvider")->isEnabled());
        // Both flags are turned over, from 0 and 1 to 1 and 0, so a card that mixed up the two
        // columns would be noticed.
        d.fields.setValue("isLockOwnOrders", db::Value(1));
        d.fields.setValue("isLockForeignOrders", db::Value(0));
        return int(QDialog::Accepted);
    });
    f.Update();
    // One number checks both columns: 1 + 10 * 0 = 1. Swapped flags would give 10, an own flag
    // left unwritten 0, and a foreign flag left unwritten 11.
    EXPECT_EQ(
        count("SELECT isLockOwnOrders + 10 * isLockForeignOrders AS n FROM ZembaExchange WHERE UEKey = 1"),
        1);

    // "Для публикаций" flips the row's toSend.
    ASSERT_TRUE(select(f, 1));
    // Read first because the action flips the value: the expected result is 1 - send, whichever of
    // 0 and 1 the row began with.
    const long long send = count("SELECT toSend AS n FROM ZembaExchange WHERE UEKey = 1");
    f.action(QStringLiteral("isSend"))->trigger();
    EXPECT_EQ(count("SELECT toSend AS n FROM ZembaExchange WHERE UEKey = 1"), 1 - send);
}

TEST_P(ExchangeScreensTest, TheJournalFiltersAndAcceptsOnlyWhatIsOnSale) {
    // Four orders that differ in what the filters look at: 7701 is on sale today, 7702 is taken
    // with UniKey 1, 7703 is taken by service 79, and 7704 is on sale but came yesterday. They are
    // stored before InitFrame() so that its first load finds them.
    offer(7701, 0, db::Value(), db::Value());
    offer(7702, 1, db::Value(1), db::Value());
    offer(7703, 4, db::Value(), db::Value(79));
    offer(7704, 0, db::Value(), db::Value(), YesterdayNoon());
    TFrameExchange f;
    f.InitFrame();
    // Reads the frame's recordset anew at each call, so the same lambda shows the effect of each
    // filter. The set makes the checks independent of the row order.
    auto ids = [&] {
        std::set<long long> out;
        const db::Recordset& rs = f.model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            out.insert(rs.row(r).at(rs.columnIndex("OrderId")).asInt());
        return out;
    };
    // The journal opens on today's orders whatever their state, so the taken ones are listed and
    // yesterday's is not.
    EXPECT_TRUE(ids().count(7701) && ids().count(7702) && ids().count(7703));
    EXPECT_FALSE(ids().count(7704));
    // This filter goes by state and not by day: yesterday's 7704 comes in, while the taken 7702
    // and 7703 drop out. Order 9001 is not made here; it comes with the test data.
    f.runPeriod(QStringLiteral("OnSale"));
    EXPECT_TRUE(ids().count(7701) && ids().count(7704) && ids().count(9001));
    EXPECT_FALSE(ids().count(7702) || ids().count(7703));
    f.runPeriod(QStringLiteral("Yesterday"));
    EXPECT_TRUE(ids().count(7704));
    EXPECT_FALSE(ids().count(7701));

    // Back to today's orders, since 7702 and 7703 must be in the list for the selections below to
    // find them.
    f.runPeriod(QStringLiteral("Today"));
    shoot(f, QStringLiteral("exchange_journal"));
    // The administrator's rights show both actions.
    EXPECT_TRUE(f.action(QStringLiteral("Accept"))->isVisible() &&
                f.action(QStringLiteral("Accept"))->isEnabled());
    EXPECT_TRUE(f.action(QStringLiteral("Print"))->isVisible());
    struct Case {
        long long order;
        const char* message;
    };
    // Each taken order gets its own message, so the text shown for the first cannot satisfy the
    // check for the second. The count of 0 shows that the refusal came before any command was
    // written.
    for (const Case& k :
         {Case{7702, "Заказ уже принят нашим такси!"}, Case{7703, "Заказ уже принят другим такси!"}}) {
        ASSERT_TRUE(select(f, k.order));
        f.Accept();
        EXPECT_TRUE(ui_.saw(QString::fromUtf8(k.message))) << k.message;
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZembaCommand WHERE OrderId = ?", {db::Value(k.order)}), 0);
    }
    ASSERT_TRUE(select(f, 7701));
    f.Accept();
    // Accepting does not change the order here but queues one command with code 0 for the exchange
    // the order came from.
    db::Recordset cmd = admin()->query("SELECT * FROM ZembaCommand WHERE OrderId = 7701");
    ASSERT_EQ(cmd.recordCount(), 1u);
    EXPECT_EQ(cmd["Command"].asInt(), 0);
    EXPECT_EQ(cmd["ZembaExchange"].asInt(), 1);
}

TEST_P(ExchangeScreensTest, TheOrderViewTakesOnlyAnOrderOnSale) {
    // The view shows its times as the program shows dates elsewhere, not as the database keeps them.
    const db::DateTime came = db::DateTime::FromCivil(2026, 2, 1, 10, 5, 0);
    offer(7801, 0, db::Value(), db::Value(), came);
    // offer() writes the present moment as WriteTime, so the fixed one is put in afterwards, along
    // with the preliminary time that the Predv label shows.
    admin()->exec(
        "UPDATE ZembaOrder SET WriteTime = ?, isPredv = 1, PreliminaryTime = ? WHERE OrderId = 7801",
        {db::Value(came), db::Value(db::DateTime::FromCivil(2026, 2, 1, 12, 0, 0))});
    offer(7802, 4, db::Value(), db::Value(79));
    for (long long order : {7801LL, 7802LL}) {
        // Starts as true so that for 7802 the handler has to run and find the button disabled; a
        // view that never opened would fail the check.
        bool okEnabled = true;
        // Installed again on each turn because it captures that turn's okEnabled by reference.
        onDialog<TFormZembaZakaz>([&](TFormZembaZakaz& d) {
            okEnabled = d.OK->isEnabled();
            shoot(d, QStringLiteral("exchange_order_") + QString::number(order));
            EXPECT_EQ(d.labels["TaxiName"]->text(), QStringLiteral("Такси Партнёр"));
            EXPECT_FALSE(d.labels["ClientPhone"]->isEnabled());  // no client telephone
            if (order == 7801) {
                EXPECT_EQ(d.labels["DATEIN"]->text(), QStringLiteral("01.02.2026 10:05:00"));
                EXPECT_EQ(d.labels["WriteTime"]->text(), QStringLiteral("01.02.2026 10:05:00"));
                EXPECT_EQ(d.labels["Predv"]->text(), QStringLiteral("01.02.2026 12:00:00"));
            } else {
                EXPECT_EQ(d.labels["Predv"]->text(), QStringLiteral("Нет"));
            }
            // Answers as a user could: an order whose OK is disabled can only be closed without
            // taking it.
            return int(okEnabled ? QDialog::Accepted : QDialog::Rejected);
        });
        const bool taken = ShowZembaOrder(order);
        EXPECT_EQ(okEnabled, order == 7801);
        EXPECT_EQ(taken, order == 7801);
        // The command is the proof that the order was taken: one row for 7801, none for 7802.
        EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZembaCommand WHERE OrderId = ? AND Command = 0 AND "
                        "ZembaExchange = 1",
                        {db::Value(order)}),
                  order == 7801 ? 1 : 0);
    }
    // An order number that is not stored counts as not taken.
    EXPECT_FALSE(ShowZembaOrder(424242));
}

TEST_P(ExchangeScreensTest, TheQueueSoundsForOrdersNotSeenBefore) {
    int sounded = 0;
    // Switched on before InitFrame(), because the first refresh already sounds.
    Refs().sounds.SoundNewSMSEnabled = true;
    TFrameZembaQueue q;
    // The counter replaces the real sound, and has to be in place before InitFrame() for the same
    // reason.
    q.playSound = [&](bool, const QString&) { ++sounded; };
    q.InitFrame();
    EXPECT_EQ(sounded, 1);  // the first refresh with orders on offer
    shoot(q, QStringLiteral("exchange_queue"));
    EXPECT_GT(q.model->recordset().recordCount(), 0u);
    q.RefreshQueue();
    EXPECT_EQ(sounded, 1);  // all known
    // The list changes but gains no order, which tells a check for unknown orders from a mere
    // check for a changed list.
    admin()->exec("DELETE FROM ZembaOrder WHERE OrderId = 9002");
    q.RefreshQueue();
    EXPECT_EQ(sounded, 1);  // one left: still nothing new
    // One unknown order among known ones is enough for a second sound.
    offer(7901, 0, db::Value(), db::Value());
    q.RefreshQueue();
    EXPECT_EQ(sounded, 2);
    // With the setting off, the new order 7902 reaches the list in silence.
    Refs().sounds.SoundNewSMSEnabled = false;
    offer(7902, 0, db::Value(), db::Value());
    q.RefreshQueue();
    EXPECT_EQ(sounded, 2);
}

TEST_P(ExchangeScreensTest, CitiesAndServicesOfTheExchangeAreListed) {
    TFrameZembaCity cities;
    cities.InitFrame();
    // A lower bound, so further cities in the test data do no harm; the row checked below is found
    // by its key.
    EXPECT_GE(cities.model->recordset().recordCount(), 3u);
    EXPECT_TRUE(cities.locate(77));
    EXPECT_EQ(cities.currentValue("UEName").asText(), "Биржа города");
    TFrameZembaTaxi services;
    services.InitFrame();
    ASSERT_TRUE(services.locate(78));
    EXPECT_EQ(services.currentValue("TaxiName").asText(), "Такси Невское");
    EXPECT_DOUBLE_EQ(services.currentValue("TariffPublisherFixed").asDouble(), 40);
}

TEST_P(ExchangeScreensTest, TheJournalsTemplatePrintsItsRows) {
    TFrameExchange f;
    f.InitFrame();
    // Orders on sale are listed whatever their day, so the report has rows without this test
    // storing one.
    f.runPeriod(QStringLiteral("OnSale"));
    ASSERT_FALSE(f.model->recordset().empty());
    reports::Report r;
    ASSERT_TRUE(r.loadFromFile(reports::ReportFolder(QStringLiteral("exchange")) +
                               QStringLiteral("Заказы с биржи.fr3")));
    // The name has to be the one the template uses for its data, or its bands would find no rows.
    r.setDataset(QStringLiteral("DSQ"), f.model->recordset());
    // The expanded report is markup text, so a street can be looked for as a whole table cell.
    const QString out = r.expand();
    EXPECT_TRUE(out.contains(QStringLiteral("<td>Тверская ул.</td>")));
    EXPECT_TRUE(out.contains(QStringLiteral("Всего заказов: ") +
                             QString::number(f.model->recordset().recordCount())));
}

// Runs each test of the suite once per backend and puts the backend's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ExchangeScreensTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
