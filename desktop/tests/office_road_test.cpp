// The road of a new order through the demo office as its people make it, on both backends:
// the operator takes the order with Ins and F1 in his console, the dispatcher gives it to a
// driver with F2 in the card he opens from the radio console, and the driver's application
// drives it over the drivers' server (the program itself, on loopback, on the same
// database) to its price. A driver waiting in the dispatcher's queue takes the newcomer's
// first order; every working demo driver in turn first finishes the demo order he holds,
// then closes the new one, and only it.
#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/order_locks.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/consoles/radist_view.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "servicekit/tests/service_process.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;
using DriverApp = dorvik::test::LineClient;

class DemoOfficeRoadTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The passengers' web port is not on this road: the server serves the drivers only.
        admin()->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = 0");
        const db::ConnectionDef d = adminDef();
        server_.reset(new sk::testing::ServiceProcess(
            "dorvik-office-road-" + std::to_string(::getpid()) + "-" + dorvik::test::BackendName(GetParam()),
            {K_MOBGATE_PATH}));
        port_ = dorvik::test::FreeLoopbackPort();
        // The lists are read once at the start and then whenever the test steps the server
        // (step()): never on a timer of the server's own, so no wait of the road is a wait for
        // the next period.
        server_->Ini("[ADOServer]\nADOProvider=" + d.provider + "\nADOServer=" + d.dataSource +
                     "\nADODatabase=" + d.catalog + "\nADOUserName=" + d.user +
                     "\nADOPassword=" + d.password +
                     "\nSaveQueueCount=2\nGetNewZakazTimeInterval=3600\nUpdateDriversTimeInterval=3600\n"
                     "StatusDriversTimeInterval=3600\nUpdateServerPropertiesInterval=3600\n"
                     "DriverMessagesTimeInterval=3600\n[MAIN]\nPort=" +
                     std::to_string(port_) + "\nAdvancedLog=1\nNOOPINTERVAL=3600\nlocale=C\n");
        server_->Run();
        ASSERT_TRUE(server_->LogHas("JAVA: socket server thread starting...", 60000)) << server_->Log();
    }
    void TearDown() override {
        if (server_) {
            EXPECT_TRUE(server_->Terminate(20000)) << "the drivers' server ends cleanly";
            server_.reset();
        }
        DesktopTest::TearDown();
    }

    // The desktop as the user of the profile starts it, with the office's settings.
    void login(long long user, int profile) {
        connectAsUser(user, profile);
        Refs().LoadServerProperties();
    }
    // The road's reads of the database, on one session of the test's: every new session
    // checks its login's password again by a hash made slow on purpose, and the waits below
    // read many times a second.
    db::Connection& reader() {
        if (!reader_)
            reader_ = admin();
        return *reader_;
    }
    long long scalar(const std::string& sql, const std::vector<Value>& args = {}) {
        db::Recordset r = reader().query(sql, args);
        return r.empty() || r.row(0).at(0).isNull() ? -1 : r.row(0).at(0).asInt();
    }
    // Every order's closing, price, end and driver, by key (due pre-orders meanwhile go to
    // distribution on the server's own timer: their states may move).
    std::map<long long, std::string> orders() {
        std::map<long long, std::string> out;
        db::Recordset rs =
            reader().query("SELECT UniKey, ZAKAZPLACE, Price, DateEnd, Driver FROM base ORDER BY UniKey");
        for (std::size_t i = 0; i < rs.recordCount(); ++i) {
            const auto& r = rs.row(i);
            out[r.at(0).asInt()] = std::string(r.at(1).asInt() == 100 ? "closed" : "open") + "/" +
                                   r.at(2).asText() + "/" + r.at(3).asText() + "/" + r.at(4).asText();
        }
        return out;
    }
    // The drivers' server runs its refresh passes (orders, drivers, their states, messages,
    // the distribution tick) now, at most every 50 ms however often it is asked.
    void step() {
        const auto now = std::chrono::steady_clock::now();
        if (now - stepped_ < std::chrono::milliseconds(50))
            return;
        stepped_ = now;
        ::kill(server_->pid, SIGUSR1);
    }
    // Until the condition holds, stepping the server meanwhile.
    template <class F>
    bool eventually(F cond, int ms = 20000) {
        return sk::testing::Eventually(
            [&] {
                if (cond())
                    return true;
                step();
                return false;
            },
            ms);
    }
    // The first line from the server that starts with the prefix and holds the text; the
    // lines before it are skipped; "" when none came within the wait, the server stepped
    // meanwhile.
    std::string ServerLine(DriverApp& app, const std::string& prefix, const std::string& text = std::string(),
                           int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            const std::string l = app.ReadLine(50);
            if (l.rfind(prefix, 0) == 0 && l.find(text) != std::string::npos)
                return l;
            if (l.empty())
                step();
        }
        return "";
    }

    // Every order card the road shows goes to `act`, which gives the card's result.
    void onCard(std::function<int(TFormAddZakaz&)> act) {
        ui_.dialog = [act](QDialog& d) {
            auto* card = qobject_cast<TFormAddZakaz*>(&d);
            return card ? act(*card) : int(QDialog::Rejected);
        };
    }

    // The driver takes the order from the free list, asking again until the server has read
    // the order as free (the test steps its reads): whether he got it.
    bool takes(DriverApp& app, long long order) {
        for (int tries = 0; tries < 100; ++tries) {
            app.Line("FREZ ZakazUniKey=\"" + std::to_string(order) + "\"");
            if (!ServerLine(app, "INFZ", " UniKey=\"" + std::to_string(order) + "\"", 300).empty())
                return true;
        }
        return false;
    }

    std::unique_ptr<DriverApp> loggedIn(const std::string& login, const std::string& password) {
        // The port listens once the server has reached its database, a while after its
        // socket thread said it started: on a busy machine a first connect can come before.
        std::unique_ptr<DriverApp> app;
        EXPECT_TRUE(eventually(
            [&] {
                app = std::make_unique<DriverApp>(port_);
                return app->connected();
            },
            60000));
        EXPECT_EQ(app->ReadLine(), "+OK JAVA server ready");
        app->Line("AUTH JLogin=\"" + login + "\" JPassword=\"" + password + "\"");
        EXPECT_EQ(app->ReadLine(), "AUTH ret=\"OK\"") << login;
        return app;
    }

    // The new order's card filled by typing and saved with F1; counts the cards opened.
    void typeTheNewOrder(int& cards) {
        onCard([&cards](TFormAddZakaz& c) {
            TFormAddZakaz* card = &c;
            ++cards;
            Activate(card);
            EXPECT_TRUE(GoTo(*card, QStringLiteral("CLIENTTEL")));
            Type(card, QStringLiteral("89267770011"));
            EXPECT_TRUE(GoTo(*card, QStringLiteral("STREETFROM")));
            Type(card, QStringLiteral("Ленина ул."));
            Press(card, Qt::Key_Return);  // on to the house
            Type(card, QStringLiteral("5"));
            EXPECT_TRUE(GoTo(*card, QStringLiteral("STREETTO")));
            Type(card, QStringLiteral("Садовая ул."));
            Press(card, Qt::Key_Return);
            Type(card, QStringLiteral("7"));
            card->setResult(0);
            Press(card, Qt::Key_F1);
            card->hide();
            return card->result();
        });
    }

    // The operator's Ins in his console, the card filled by typing, F1: the new order's key.
    long long operatorTakesAnOrder() {
        login(2, 2);
        const long long last = scalar("SELECT MAX(UniKey) FROM base");
        int cards = 0;
        typeTheNewOrder(cards);
        TFormAdminView console;
        console.viewType = 1;
        console.InitConsole();
        Activate(&console);
        console.MainGrid->setFocus();
        Press(&console, Qt::Key_Insert);
        EXPECT_EQ(cards, 1) << "Ins opens the order card";
        return scalar("SELECT MAX(UniKey) FROM base WHERE UniKey > ?", {Value(last)});
    }

    // The dispatcher finds the order among the waiting ones with the arrow keys, opens it
    // with Enter, types the call sign and gives it to the driver with F2.
    void dispatcherGives(long long order, long long callSign) {
        login(9001, 3);
        long long opened = 0;
        ui_.dialog = [&](QDialog& d) {
            auto* card = qobject_cast<TFormAddZakaz*>(&d);
            if (!card)
                return int(QDialog::Rejected);
            opened = card->model().orderKey();
            Activate(card);
            EXPECT_EQ(FocusName(), QStringLiteral("TAXINUM"))
                << "an order without a driver opens on the call sign";
            EXPECT_TRUE(GoTo(*card, QStringLiteral("TAXINUM")));
            Type(card, QString::number(callSign));
            card->setResult(0);
            Press(card, Qt::Key_F2);
            card->hide();
            return card->result();
        };
        TFormRadistView radio;
        Activate(&radio);
        radio.GridUp->setFocus();
        Press(&radio, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < radio.upModel()->rowCount() && radio.Up->currentKey() != order; ++i)
            Press(&radio, Qt::Key_Down);
        ASSERT_EQ(radio.Up->currentKey(), order) << "the new order waits for the dispatcher";
        Press(&radio, Qt::Key_Return);
        EXPECT_EQ(opened, order);
    }

    // The driver's application drives the order he is on to its end; only it changes.
    void driveAndClose(DriverApp& app, long long driver, long long order) {
        SCOPED_TRACE("order " + std::to_string(order));
        std::map<long long, std::string> before = orders();
        for (const char* state : {"3", "8"}) {
            app.Line("SETS KEY=\"" + std::to_string(order) + "\" ZakazPlace=\"" + state + "\" MK=\"s" +
                     state + "\"");
            EXPECT_EQ(ServerLine(app, "CONF"), std::string("CONF MK=\"s") + state + "\"");
            EXPECT_TRUE(eventually([&] {
                return scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {Value(order)}) ==
                       std::stoi(state);
            }));
        }
        app.Line("SETP Price=\"480\" MK=\"p\"");
        EXPECT_EQ(ServerLine(app, "CONF"), "CONF MK=\"p\"");
        ASSERT_TRUE(eventually(
            [&] { return scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {Value(order)}) == 100; }));
        EXPECT_TRUE(eventually(
            [&] { return scalar("SELECT Price FROM base WHERE UniKey = ?", {Value(order)}) == 480; }));
        EXPECT_EQ(scalar("SELECT Driver FROM base WHERE UniKey = ?", {Value(order)}), driver);
        EXPECT_NE(
            scalar("SELECT COUNT(*) FROM base WHERE UniKey = ? AND DateEnd IS NOT NULL", {Value(order)}), 0);
        std::map<long long, std::string> after = orders();
        before.erase(order);
        after.erase(order);
        EXPECT_EQ(after, before) << "no other order moved";
        EXPECT_TRUE(eventually([&] {
            return scalar("SELECT isFree FROM DriversPlace WHERE Driver = ?", {Value(driver)}) == 1;
        }));
        EXPECT_EQ(scalar("SELECT ActiveZakaz FROM DriversPlace WHERE Driver = ?", {Value(driver)}), 0);
    }

    std::unique_ptr<sk::testing::ServiceProcess> server_;
    int port_ = 0;
    std::chrono::steady_clock::time_point stepped_;
    std::unique_ptr<db::Connection> reader_;
};

TEST_P(DemoOfficeRoadTest, EveryWorkingDriverClosesTheNewOrderHeIsGivenAndOnlyIt) {
    db::Recordset rs = reader().query(
        "SELECT D.UniKey, D.JLogin, D.JPassword, D.TaxiNum, P.ActiveZakaz FROM DRIVERS D JOIN DriversPlace P "
        "ON P.Driver = D.UniKey "
        "WHERE D.v_state = 0 AND D.JLogin <> '' AND D.BanReason IS NULL ORDER BY D.TaxiNum");
    ASSERT_GE(rs.recordCount(), 8u);
    int held = 0;
    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
        const long long driver = rs.row(i).at(0).asInt(), callSign = rs.row(i).at(3).asInt(),
                        own = rs.row(i).at(4).asInt();
        const std::string name = rs.row(i).at(1).asText();
        SCOPED_TRACE(name);
        auto app = loggedIn(name, rs.row(i).at(2).asText());
        if (own != 0) {
            ++held;
            // The server names the demo order he is on, once it has read the orders.
            std::string infz;
            for (int tries = 0; tries < 100 && infz.empty(); ++tries) {
                app->Line("ZAAZ ZakazUniKey=\"" + std::to_string(own) + "\"");
                infz = ServerLine(*app, "INFZ", " UniKey=\"" + std::to_string(own) + "\"", 300);
            }
            EXPECT_NE(infz, "") << "the server names the demo order " << own;
            driveAndClose(*app, driver, own);
        }
        const std::map<long long, std::string> before = orders();
        const long long order = operatorTakesAnOrder();
        ASSERT_GT(order, 0) << "F1 saved the new order";
        db::Recordset taken = reader().query(
            "SELECT ZAKAZPLACE, Driver, StreetFrom, HouseFrom, StreetTo, Phone, ModuleType FROM base "
            "WHERE UniKey = ?",
            {Value(order)});
        EXPECT_EQ(taken["ZAKAZPLACE"].asInt(), 1) << "F1: the search for a taxi";
        EXPECT_TRUE(taken["Driver"].isNull() || taken["Driver"].asInt() == 0);
        EXPECT_EQ(taken["StreetFrom"].asText(), "Ленина ул.");
        EXPECT_EQ(taken["HouseFrom"].asText(), "5");
        EXPECT_EQ(taken["StreetTo"].asText(), "Садовая ул.");
        EXPECT_EQ(StripPhone(QString::fromStdString(taken["Phone"].asText())), QStringLiteral("89267770011"));
        EXPECT_EQ(taken["ModuleType"].asInt(), 1) << "a telephone order";

        dispatcherGives(order, callSign);
        db::Recordset given = reader().query(
            "SELECT ZAKAZPLACE, Driver, TAXINUM, LOCKBAS FROM base WHERE UniKey = ?", {Value(order)});
        EXPECT_EQ(given["ZAKAZPLACE"].asInt(), 13) << "F2: to the client";
        EXPECT_EQ(given["Driver"].asInt(), driver);
        EXPECT_EQ(given["TAXINUM"].asInt(), callSign);
        EXPECT_EQ(given["LOCKBAS"].asInt(), 0) << "the card let go of the order";
        std::map<long long, std::string> now = orders();
        now.erase(order);
        EXPECT_EQ(now, before) << "the operator and the dispatcher touched no other order";

        // The server names the new order as the one he is on.
        EXPECT_NE(ServerLine(*app, "INFZ", " UniKey=\"" + std::to_string(order) + "\""), "");
        driveAndClose(*app, driver, order);
    }
    EXPECT_GE(held, 1) << "the demo has drivers on orders";
}

// One order, two people: the operator's card open on an order holds the driver's take off;
// the driver's take records his call sign, and the dispatcher's save of the order he took
// keeps him; a workstation killed with a card open leaves no lock for the consoles, the card
// or the drivers' server.
TEST_P(DemoOfficeRoadTest, AnOperatorsOpenCardAndADriversTakeNeverWriteOneOrderAtOnce) {
    db::Recordset rs = reader().query(
        "SELECT D.UniKey, D.JLogin, D.JPassword, D.TaxiNum FROM DRIVERS D JOIN DriversPlace P ON P.Driver = "
        "D.UniKey WHERE D.v_state = 0 AND D.JLogin <> '' AND D.BanReason IS NULL AND P.ActiveZakaz = 0 "
        "AND D.Car IS NOT NULL ORDER BY D.TaxiNum LIMIT 1");
    ASSERT_FALSE(rs.empty()) << "a free working driver";
    const long long driver = rs["UniKey"].asInt(), callSign = rs["TaxiNum"].asInt();
    auto app = loggedIn(rs["JLogin"].asText(), rs["JPassword"].asText());
    const std::string editing =
        "MSGS Message=\"Вы не можете получать заказы. заказ редактируется оператором\"";
    auto row = [&](long long order) {
        return reader().query("SELECT ZAKAZPLACE, Driver, TAXINUM FROM base WHERE UniKey = ?",
                              {Value(order)});
    };

    // The operator takes an order and opens it again with Enter in his console; while his
    // card is open the driver asks for it from the free list.
    const long long order = operatorTakesAnOrder();
    ASSERT_GT(order, 0);
    std::string answer;
    onCard([&](TFormAddZakaz& card) {
        EXPECT_FALSE(card.model().isReadOnly());
        // The server's next pass sees the lock.
        const std::string blocked = "DATABASE: blocked by operator OK=" + std::to_string(order);
        EXPECT_TRUE(eventually([&] { return server_->Log().find(blocked) != std::string::npos; }));
        app->Line("FREZ ZakazUniKey=\"" + std::to_string(order) + "\"");
        answer = ServerLine(*app, "MSGS");
        Activate(&card);
        Press(&card, Qt::Key_Escape);
        card.hide();
        return int(QDialog::Rejected);
    });
    {
        TFormAdminView console;
        console.viewType = 1;
        console.InitConsole();
        Activate(&console);
        ASSERT_TRUE(console.locate(order));
        console.MainGrid->setFocus();
        Press(&console, Qt::Key_Return);
    }
    EXPECT_EQ(answer, editing);
    db::Recordset untouched = row(order);
    EXPECT_EQ(untouched["ZAKAZPLACE"].asInt(), 1);
    EXPECT_TRUE(untouched["Driver"].isNull());

    // The card closed: once the server has seen it let go, the driver takes the order, with
    // his call sign.
    EXPECT_TRUE(takes(*app, order));
    ASSERT_TRUE(eventually([&] { return row(order)["Driver"].asInt() == driver; }));
    EXPECT_EQ(row(order)["TAXINUM"].asInt(), callSign);
    EXPECT_EQ(row(order)["ZAKAZPLACE"].asInt(), 13);

    // The dispatcher opens it among the orders on their way and presses F8: it goes on with
    // its driver, who is told nothing was taken from him.
    login(9001, 3);
    QString shownSign;
    onCard([&](TFormAddZakaz& card) {
        Activate(&card);
        shownSign = Shows(card, QStringLiteral("TAXINUM"));
        EXPECT_TRUE(GoTo(card, QStringLiteral("TAXINUM")));
        card.setResult(0);
        Press(&card, Qt::Key_F8);
        card.hide();
        return card.result();
    });
    {
        TFormRadistView radio;
        Activate(&radio);
        ASSERT_TRUE(radio.Down->locate(order));
        radio.GridDown->setFocus();
        Press(&radio, Qt::Key_Return);
    }
    EXPECT_EQ(shownSign, QString::number(callSign));
    db::Recordset onTheWay = row(order);
    EXPECT_EQ(onTheWay["ZAKAZPLACE"].asInt(), 8);
    EXPECT_EQ(onTheWay["Driver"].asInt(), driver);
    EXPECT_EQ(onTheWay["TAXINUM"].asInt(), callSign);
    EXPECT_NE(ServerLine(*app, "INFZ", " ZakazState=\"8\""), "");
    driveAndClose(*app, driver, order);

    // A workstation killed with the next order open leaves its mark: the dispatcher still
    // sees the order waiting and opens it, and the driver takes it.
    const long long orphan = operatorTakesAnOrder();
    ASSERT_GT(orphan, 0);
    dorvik::test::LockOrderInAProgramThatEnds(adminDef(), orphan, 2);
    login(9001, 3);
    long long opened = 0;
    onCard([&](TFormAddZakaz& card) {
        opened = card.model().isReadOnly() ? -1 : card.model().orderKey();
        card.hide();
        return int(QDialog::Rejected);
    });
    {
        TFormRadistView radio;
        Activate(&radio);
        // A server may list a session that closed for a moment after its program ended.
        ASSERT_TRUE(eventually([&] {
            radio.RefreshExecute();
            return radio.Up->locate(orphan);
        }));
        radio.GridUp->setFocus();
        Press(&radio, Qt::Key_Return);
    }
    EXPECT_EQ(opened, orphan) << "opened to be worked on";
    EXPECT_TRUE(takes(*app, orphan));
    EXPECT_TRUE(eventually([&] { return row(orphan)["Driver"].asInt() == driver; }));
}

// What a newcomer does first: the dispatcher looks at the queue, takes a telephone order with
// Ins in his radio console and gives it with F2 to the first driver who waits there on line and
// free; that driver's application, logged in with the demo's login, drives it to its end.
TEST_P(DemoOfficeRoadTest, ANewOrderGoesToADriverWaitingInTheQueue) {
    login(9001, 3);
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    auto queue = std::make_unique<TFrameTaxiRating>();
    queue->resize(300, 500);
    queue->InitFrame();
    ASSERT_EQ(queue->view(), 0) << "the dispatcher's queue as a list";
    const QString before = queue->StatusBar->text();
    long long driver = 0, callSign = 0;
    for (int r = 0; r < queue->model->rowCount() && driver == 0; ++r)
        if (queue->valueAt(r, "isFree").asBool() && queue->valueAt(r, "isOnline").asBool()) {
            driver = queue->valueAt(r, "Driver").asInt();
            callSign = queue->valueAt(r, "TaxiNum").asInt();
        }
    ASSERT_GT(driver, 0) << "a driver waits on line and free: " << before.toStdString();
    db::Recordset who =
        reader().query("SELECT JLogin, JPassword FROM DRIVERS WHERE UniKey = ?", {Value(driver)});
    SCOPED_TRACE(who["JLogin"].asText());
    auto app = loggedIn(who["JLogin"].asText(), who["JPassword"].asText());

    const long long last = scalar("SELECT MAX(UniKey) FROM base");
    int cards = 0;
    typeTheNewOrder(cards);
    {
        TFormRadistView radio;
        Activate(&radio);
        radio.GridUp->setFocus();
        Press(&radio, Qt::Key_Insert);
    }
    EXPECT_EQ(cards, 1) << "Ins in the radio console opens the order card";
    const long long order = scalar("SELECT MAX(UniKey) FROM base WHERE UniKey > ?", {Value(last)});
    ASSERT_GT(order, 0) << "F1 saved the new order";
    EXPECT_EQ(scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {Value(order)}), 1);

    dispatcherGives(order, callSign);
    db::Recordset given =
        reader().query("SELECT ZAKAZPLACE, Driver, TAXINUM FROM base WHERE UniKey = ?", {Value(order)});
    EXPECT_EQ(given["ZAKAZPLACE"].asInt(), 13) << "F2: to the client";
    EXPECT_EQ(given["Driver"].asInt(), driver);
    EXPECT_EQ(given["TAXINUM"].asInt(), callSign);
    EXPECT_NE(ServerLine(*app, "INFZ", " UniKey=\"" + std::to_string(order) + "\""), "")
        << "his application is told of the order";
    // The queue shows him busy on it.
    EXPECT_TRUE(eventually([&] {
        queue->Refresh();
        return queue->locate(driver) && !queue->currentValue("isFree").asBool() &&
               queue->currentValue("ZAKAZPLACE").asInt() == proc::ZakazPlace::ToClient;
    })) << queue->StatusBar->text().toStdString();
    driveAndClose(*app, driver, order);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoOfficeRoadTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
