// The main window's actions: every navigation action listed once with its caption,
// category and shortcut, wired ones opening their screens and the rest disabled; the
// order of the current call (F2) on a phone line or recorder channel; a driver
// by call sign (F3); the SMS device squares; the local phone cache update; help and site.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>
#include <QUrl>
#include <set>

#include "desktop/admin/ads.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/action_list.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/drivers/driver_action.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/orders/states/zakaz_place.h"
#include "desktop/reports/report_forms.h"
#include "desktop/telephony/phone_panels.h"
#include "desktop/tests/card_operator.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

class MainWindowActionsTest : public DesktopTest {
  protected:
    std::unique_ptr<TMainForm> start(const QString& registry = QString()) {
        writeProgramFiles();
        writeRegistry(QStringLiteral("AuthType=0\nSMSQueueChecked=1\nZembaQueueChecked=1\n") + registry);
        loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
        // The phone runs over the tests' stand-in library and is on line once it registered.
        SetSipLibraryFolder(QStringLiteral(DORVIK_FAKE_SIPCORE_DIR));
        auto main = std::make_unique<TMainForm>(dir_->path());
        EXPECT_TRUE(main->FormCreate({}));
        if (main->phonePanel)
            main->phonePanel->DrainEvents();
        ui_.dialog = [this](QDialog& d) { return answer ? answer(d) : int(QDialog::Rejected); };
        return main;
    }
    long long value(const std::string& sql, const std::vector<db::Value>& args = {}) {
        db::Recordset r = admin()->query(sql, args);
        return r.empty() || r["v"].isNull() ? -1 : r["v"].asInt();
    }
    // A known caller with a phone card; with an order still open when asked.
    long long knownCaller(const char* number, bool openOrder) {
        auto c = admin();
        c->exec(
            "INSERT INTO BLACKLIST (NUMTEL, sStreetFrom, sHouseFrom, sGeoRegionFrom) VALUES (?, 'Садовая "
            "ул.', '5', 2)",
            {db::Value(number)});
        if (openOrder)
            c->exec("INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, Phone, DateIn) VALUES (1, 1, ?, ?)",
                    {db::Value(number), db::Value(db::Now())});
        return value("SELECT UniKey AS v FROM BLACKLIST WHERE NUMTEL = ?", {db::Value(number)});
    }
    // Order cards: saved with an address and "поиск такси", or cancelled.
    void cards(bool save) {
        answer = [this, save](QDialog& d) {
            auto* card = qobject_cast<TFormAddZakaz*>(&d);
            if (!card)
                return int(QDialog::Rejected);
            ++cardsShown;
            lastCardPhone = card->caller().Phone;
            if (!save)
                return int(QDialog::Rejected);
            card->show();
            EXPECT_TRUE(TypeTrip(*card, QStringLiteral("Вокзальная площадь"), QStringLiteral("1"),
                                 QStringLiteral("Садовая ул.")));
            card->setResult(0);
            card->action(QStringLiteral("findTaxi"))->trigger();
            card->hide();
            return card->result();
        };
    }
    std::function<int(QDialog&)> answer;
    int cardsShown = 0;
    QString lastCardPhone;
};

// ---- the action list ----

TEST_P(MainWindowActionsTest, EveryActionIsDeclaredOnceAndOnlyBuiltScreensAreOffered) {
    auto main = start();
    for (const ActionDecl& d : MainActionTable()) {
        SCOPED_TRACE(d.name);
        QAction* a = main->findAction(QString::fromLatin1(d.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(d.caption));
        EXPECT_EQ(a->property("category").toString(), QString::fromUtf8(d.category));
        int same = 0;
        for (QAction* x : main->MainActionList)
            same += x->objectName().compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(same, 1);
    }
    EXPECT_EQ(main->findAction(QStringLiteral("RadistView"))->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(main->findAction(QStringLiteral("SMSOpen"))->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(main->findAction(QStringLiteral("DriverOpen"))->shortcut(), QKeySequence(Qt::Key_F3));

    // The registration functions find their declared actions: the list's captions stay and
    // the screens open; actions of screens not built yet stay disabled and do nothing.
    struct Case {
        const char* action;
        bool enabled;
        const char* screen;  // class of the work panel's screen afterwards
    } cases[] = {{"Cars", true, "TFrameCars"},
                 {"Rates", true, "TFrameRates"},
                 {"GeoRegions", true, "TFrameGeoRegions"},
                 {"Drivers", true, "TFrameDrivers"},
                 {"ZakazPlaces", true, "TFrameZakazPlace"},
                 {"OrderSrc", true, "TFrameOrderSrc"},
                 {"Users", true, "TFrameUsers"},
                 {"CashIn", true, "TFrameCashIn"},
                 {"Fines", true, "TFrameFine"},
                 {"AudioPatterns", true, "TFrameAudioPattern"},
                 {"PhonePatterns", true, "TFramePhonePatterns"},
                 {"PhoneJournal", true, "TFramePhoneJournal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* a = main->findAction(QString::fromLatin1(c.action));
        EXPECT_EQ(a->isEnabled(), c.enabled);
        QWidget* before = main->workFrame;
        a->trigger();
        if (c.screen) {
            ASSERT_NE(main->workFrame, nullptr);
            EXPECT_STREQ(main->workFrame->metaObject()->className(),
                         (std::string("dorvik::desktop::") + c.screen).c_str());
        } else {
            EXPECT_EQ(main->workFrame, before);
        }
    }
    QAction* design = main->findAction(QStringLiteral("ReportDesign"));
    EXPECT_EQ(design->text(), QStringLiteral("Конструктор отчетов"));
    EXPECT_FALSE(main->reportDesignMode());
    design->trigger();
    EXPECT_TRUE(main->reportDesignMode());
    design->trigger();
    EXPECT_FALSE(main->reportDesignMode());
    // No map configured: only "Активировать карту" is offered.
    EXPECT_TRUE(main->findAction(QStringLiteral("MapActivate"))->isVisible());
    EXPECT_FALSE(main->findAction(QStringLiteral("MapDeactivate"))->isVisible());
}

// Pressing a navigation action writes the one log line its declaration names, whichever
// subsystem wired it, and nothing for an action declared without one; no action is left
// unwired.
TEST_P(MainWindowActionsTest, EveryActionPressedWritesExactlyTheLogLineItIsDeclaredWith) {
    auto main =
        start(QStringLiteral("isSaveLogFile=1\nDirectoryLocalCache=") + dir_->path() + QStringLiteral("/\n"));
    main->openUrl = [](const QUrl&) { return true; };
    QFile log(dir_->path() + QStringLiteral("/dorvik.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.readAll();
    // Handlers declared without a line that write their own when pressed.
    const std::map<QString, QString> ownLine = {
        {QStringLiteral("RefreshProfile"), QStringLiteral("TMainForm.RefreshProfile:выполнение")}};
    for (const ActionDecl& d : MainActionTable()) {
        SCOPED_TRACE(d.name);
        QAction* a = main->findAction(QString::fromLatin1(d.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(d.caption));
        // The map's pair shows one of the two; the hidden one is not pressed.
        if (!a->isVisible())
            continue;
        EXPECT_TRUE(a->isEnabled()) << "not wired";
        a->trigger();
        QStringList runs;
        for (const QString& line :
             QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (line.contains(QStringLiteral(" TMainForm.")) && line.endsWith(QStringLiteral("выполнение")))
                runs << line.section(QLatin1Char(' '), -1);
        QStringList expected;
        if (!ActionLogName(d).isEmpty())
            expected << ActionLogName(d) + QStringLiteral("выполнение");
        if (const auto it = ownLine.find(QString::fromLatin1(d.name)); it != ownLine.end())
            expected << it->second;
        EXPECT_EQ(runs.join(QStringLiteral(" | ")).toStdString(),
                  expected.join(QStringLiteral(" | ")).toStdString());
        // Side panels and the design mode flip back, so the next actions see the window as it was.
        if (a->isCheckable()) {
            a->trigger();
            log.readAll();
        }
    }
}

TEST_P(MainWindowActionsTest, HelpOpensTheFileBesideTheProgramAndTheSiteInTheBrowser) {
    auto main = start();
    std::vector<QUrl> opened;
    main->openUrl = [&](const QUrl& u) {
        opened.push_back(u);
        return true;
    };
    main->runAction(QStringLiteral("HelpFile"));
    main->runAction(QStringLiteral("visitsite"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir_->path() + QStringLiteral("/help/dorvik.html")));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
}

// ---- the local settings ----

// Ticking IP telephony in "Настройки программы" shows the telephony band and starts the
// phone as soon as the window closes with OK; unticking it stops the phone and hides the band.
TEST_P(MainWindowActionsTest, IpTelephonySwitchedInTheLocalSettingsTakesEffectWithoutARestart) {
    auto main = start();
    ASSERT_EQ(main->phonePanel, nullptr);
    ASSERT_TRUE(main->Bands[3]->isHidden());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        answer = [on](QDialog& d) {
            auto* use = d.findChild<QCheckBox*>(QStringLiteral("UseVoIP"));
            auto* ok = d.findChild<QPushButton*>(QStringLiteral("OK"));
            if (!use || !ok)
                return int(QDialog::Rejected);
            if (use->isChecked() != on)
                use->click();
            ok->click();
            return d.result();
        };
        main->findAction(QStringLiteral("Properties"))->trigger();
        EXPECT_EQ(Local().UseVoIP, on);
        EXPECT_EQ(main->phonePanel != nullptr, on);
        EXPECT_EQ(main->Bands[3]->isHidden(), !on);
        if (main->phonePanel)
            main->phonePanel->DrainEvents();
    }
    // The settings went beside the program, where it reads them at its next start.
    EXPECT_TRUE(QFile::exists(dir_->path() + QStringLiteral("/dorvik.ini")));
}

// ---- SMS device squares ----

TEST(SMSIndicator, EachStateHasItsColourAndUnknownStatesRepeatThePrevious) {
    struct Case {
        std::vector<int> states;
        std::vector<QColor> colors;
        int width;
    } cases[] = {{{1, 5, 3}, {Qt::green, Qt::green, Qt::red}, 52},
                 {{0, 2, 7}, {Qt::blue, Qt::yellow, Qt::yellow}, 52},
                 {{9, 1}, {Qt::black, Qt::green}, 34},
                 {{}, {}, 0}};
    for (const Case& c : cases) {
        TSMSIndicator squares;
        squares.setStates(c.states);
        EXPECT_EQ(squares.colors(), c.colors);
        EXPECT_EQ(squares.width(), c.width);
    }
}

TEST_P(MainWindowActionsTest, SquaresFollowTheEnabledDevicesInTheDatabase) {
    auto main = start();
    {
        auto c = admin();
        c->exec("DELETE FROM DeviceState");
        int pos = 0;
        for (int s : {1, 5, 3})
            c->exec("INSERT INTO DeviceState (Pos, isEnabled, DeviceState) VALUES (?, 1, ?)",
                    {db::Value(++pos), db::Value(s)});
        c->exec("INSERT INTO DeviceState (Pos, isEnabled, DeviceState) VALUES (9, 0, 3)");
    }
    main->TimerSMSIndicatorTimer();
    EXPECT_EQ(main->SMSIndicator->colors(), (std::vector<QColor>{Qt::green, Qt::green, Qt::red}));
    EXPECT_EQ(main->SMSIndicator->width(), 52);
    EXPECT_TRUE(main->TimerSMSIndicator->isActive());
    EXPECT_EQ(main->TimerSMSIndicator->interval(), 5000);
}

// ---- F2 on a SIP line ----

TEST_P(MainWindowActionsTest, F2OnARingingLineNeedsTheAnswerSetting) {
    for (const bool answerOnF2 : {false, true}) {
        SCOPED_TRACE(answerOnF2);
        auto main = start(QStringLiteral("UseVoIP=1\nSIPF2Answer=") +
                          (answerOnF2 ? QStringLiteral("1\n") : QStringLiteral("0\n")));
        ASSERT_NE(main->phonePanel, nullptr);
        cards(false);
        cardsShown = 0;
        main->phonePanel->IncomingCall(0, QStringLiteral("+79005550001"), QString());
        main->runAction(QStringLiteral("SMSOpen"));
        EXPECT_EQ(cardsShown, answerOnF2 ? 1 : 0);
        // Answering happens only when F2 takes the call.
        EXPECT_EQ(main->phonePanel->activeLine().LastEvent, answerOnF2 ? 6 : 3);
        main->close();
    }
}

TEST_P(MainWindowActionsTest, F2OffersTheCallersOpenOrdersFirstThenANewCard) {
    auto main = start(QStringLiteral("UseVoIP=1\n"));
    knownCaller("+79005550002", true);
    knownCaller("+79005550003", false);
    std::vector<QString> offered;
    main->ordersOfPhone = [&](const QString& phone) {
        offered.push_back(phone);
        return 0;  // the operator chooses none
    };
    cards(false);
    main->phonePanel->IncomingCall(0, QStringLiteral("+7(900)555-0002"), QString());
    main->sipMessage(6, 0);
    main->runAction(QStringLiteral("SMSOpen"));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], QStringLiteral("+79005550002"));
    EXPECT_EQ(cardsShown, 1) << "choosing none leads to a new order card";
    EXPECT_EQ(lastCardPhone, QStringLiteral("+79005550002"));

    // Nothing open for this caller: straight to a new card, once the operator took his line.
    main->phonePanel->IncomingCall(1, QStringLiteral("+79005550003"), QString());
    main->sipMessage(6, 1);
    main->phonePanel->SipSetActiveLine(1);
    main->runAction(QStringLiteral("SMSOpen"));
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_EQ(cardsShown, 2);
}

TEST_P(MainWindowActionsTest, F2LinksTheCallOnlyToASavedOrder) {
    auto main = start(QStringLiteral("UseVoIP=1\n"));
    main->phonePanel->IncomingCall(0, QStringLiteral("+79005550004"), QString());
    main->sipMessage(6, 0);
    const long long journal = main->phonePanel->activeLine().JournalKey;
    ASSERT_GT(journal, 0);
    cards(false);
    main->runAction(QStringLiteral("SMSOpen"));
    EXPECT_EQ(cardsShown, 1);
    EXPECT_EQ(value("SELECT Zakaz AS v FROM PhoneHistory WHERE UniKey = ?", {db::Value(journal)}), -1);

    cards(true);
    main->runAction(QStringLiteral("SMSOpen"));
    const long long order = value("SELECT MAX(UniKey) AS v FROM base WHERE Phone = '+79005550004'");
    ASSERT_GT(order, 0) << "the card was saved";
    EXPECT_EQ(value("SELECT Zakaz AS v FROM PhoneHistory WHERE UniKey = ?", {db::Value(journal)}), order);
}

TEST_P(MainWindowActionsTest, F2WithoutACallFallsBackToTheSMSQueueButNotForAnEmptyNumber) {
    auto main = start(QStringLiteral("UseVoIP=1\n"));
    // The SMS queue panel's own action.
    int queueOpened = 0;
    auto* next = new QAction(main->PanelSMS);
    next->setObjectName(QStringLiteral("SMSOpen"));
    QObject::connect(next, &QAction::triggered, [&] { ++queueOpened; });
    main->PanelSMS->addAction(next);
    cards(false);
    main->runAction(QStringLiteral("SMSOpen"));
    EXPECT_EQ(queueOpened, 1);
    EXPECT_EQ(cardsShown, 0);

    // A talking line whose number cleans to nothing: no card and no fallback.
    main->phonePanel->IncomingCall(0, QStringLiteral("()-"), QString());
    main->sipMessage(6, 0);
    main->runAction(QStringLiteral("SMSOpen"));
    EXPECT_EQ(queueOpened, 1);
    EXPECT_EQ(cardsShown, 0);
}

TEST_P(MainWindowActionsTest, F2OnARecorderChannelLinksOnlyAJournalledCall) {
    for (const bool journalled : {false, true}) {
        SCOPED_TRACE(journalled);
        auto main = start(QStringLiteral("UseSpRecord=1\nSpChannel_isJournal1=") +
                          (journalled ? QStringLiteral("1\n") : QStringLiteral("0\n")));
        ASSERT_NE(main->recorderPanel, nullptr);
        main->recorderPanel->ChannelCall(0, QStringLiteral("+79005550005"));
        const long long journal = main->recorderPanel->activeChannel().JournalKey;
        EXPECT_EQ(journal > 0, journalled);
        cards(true);
        main->runAction(QStringLiteral("SMSOpen"));
        EXPECT_EQ(cardsShown, 1);
        const long long order = value("SELECT MAX(UniKey) AS v FROM base WHERE Phone = '+79005550005'");
        ASSERT_GT(order, 0);
        if (journalled) {
            EXPECT_EQ(value("SELECT Zakaz AS v FROM PhoneHistory WHERE UniKey = ?", {db::Value(journal)}),
                      order);
        }
        EXPECT_EQ(value("SELECT COUNT(*) AS v FROM PhoneHistory WHERE Zakaz IS NOT NULL"),
                  journalled ? 1 : 0);
        admin()->exec("DELETE FROM base WHERE Phone = '+79005550005'");
        cardsShown = 0;
        main->close();
    }
}

// ---- a new order from a console ----

// The console's "New" starts from the current call as F2 does, and holds the window's
// other timers (found by name) while the card is open.
TEST_P(MainWindowActionsTest, AConsolesNewOrderTakesTheCurrentCallAndHoldsTheWindowsTimers) {
    auto main = start(QStringLiteral("UseVoIP=1\nTaxiRatingChecked=1\n"));
    ASSERT_NE(main->frameTaxiRating, nullptr);
    auto* ads = main->findChild<AdsTicker*>();
    ASSERT_NE(ads, nullptr);
    main->show();
    QApplication::processEvents();
    ASSERT_TRUE(ads->TimerAdsReload->isActive());
    ASSERT_TRUE(main->frameTaxiRating->TimerTaxi->isActive());
    main->runAction(QStringLiteral("AdminView"));
    auto* console = qobject_cast<TFormAdminView*>(main->workFrame);
    ASSERT_NE(console, nullptr);
    const long long known = knownCaller("+79005550008", false);
    main->phonePanel->IncomingCall(0, QStringLiteral("+7(900)555-0008"), QStringLiteral("app"));
    main->sipMessage(6, 0);

    long long cardPhoneKey = 0;
    std::int32_t cardSource = 0;
    bool held = false;
    answer = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZakaz*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        ++cardsShown;
        lastCardPhone = card->caller().Phone;
        cardPhoneKey = card->caller().PhoneKey;
        cardSource = Held(*card).OrderSrc;
        held = !ads->TimerAdsReload->isActive() && !main->frameTaxiRating->TimerTaxi->isActive() &&
               !console->Timer1->isActive();
        return int(QDialog::Rejected);
    };
    console->action(QStringLiteral("New"))->trigger();
    ASSERT_EQ(cardsShown, 1);
    EXPECT_EQ(lastCardPhone, QStringLiteral("+79005550008"));
    EXPECT_EQ(cardPhoneKey, known) << "the caller's phone card";
    EXPECT_EQ(cardSource, 3) << "the source of the call's channel";
    EXPECT_TRUE(held);
    EXPECT_TRUE(ads->TimerAdsReload->isActive());
    EXPECT_TRUE(main->frameTaxiRating->TimerTaxi->isActive());
    EXPECT_TRUE(console->Timer1->isActive());

    // No call on the line: an empty card.
    main->sipMessage(7, 0);
    console->action(QStringLiteral("New"))->trigger();
    EXPECT_EQ(cardsShown, 2);
    EXPECT_TRUE(lastCardPhone.isEmpty());
}

// ---- console actions the window wires ----

TEST_P(MainWindowActionsTest, AConsoleChoosesItsVisibleStatesAndPrintsItsListThroughATemplate) {
    auto main = start();
    main->runAction(QStringLiteral("AdminView"));
    auto* console = qobject_cast<TFormAdminView*>(main->workFrame);
    ASSERT_NE(console, nullptr);
    console->InitConsole();  // the window is not shown here
    ASSERT_GT(console->model->rowCount(), 0);

    // Only "state 1" ticked: of the open orders the console lists only such afterwards.
    QAction* states = console->action(QStringLiteral("ZakazPlaces"));
    ASSERT_TRUE(states->isEnabled());
    QString heading;
    answer = [&](QDialog& d) {
        auto* s = qobject_cast<TFormSelectZakazPlaces*>(&d);
        if (!s)
            return int(QDialog::Rejected);
        heading = s->Heading->text();
        for (int i = 0; i < s->StatesList->count(); ++i) {
            QListWidgetItem* item = s->StatesList->item(i);
            item->setCheckState(item->data(Qt::UserRole).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
        }
        s->accept();
        return s->result();
    };
    states->trigger();
    EXPECT_EQ(heading, QStringLiteral("Для вида Администратор"));
    ASSERT_GT(console->model->rowCount(), 0);
    // The dialog never offers the closed state: closed orders stay as the view has them.
    std::set<long long> listed;
    for (int r = 0; r < console->model->rowCount(); ++r)
        listed.insert(console->valueAt(r, "ZAKAZPLACE").asInt());
    listed.erase(100);
    EXPECT_EQ(listed, (std::set<long long>{1}));

    // "Печать": the templates of Report/orders, the list filled into the chosen one.
    QAction* print = console->action(QStringLiteral("PrintList"));
    ASSERT_TRUE(print->isEnabled());
    QStringList offered;
    QString previewTitle;
    answer = [&](QDialog& d) {
        if (auto* picker = qobject_cast<reports::TFormReports*>(&d)) {
            for (int i = 0; i < picker->List->count(); ++i) offered << picker->List->item(i)->text();
            const int i = static_cast<int>(offered.indexOf(QStringLiteral("Список заказов")));
            if (i < 0)
                return int(QDialog::Rejected);
            picker->List->setCurrentRow(i);
            return int(QDialog::Accepted);
        }
        if (qobject_cast<QPrintPreviewDialog*>(&d))
            previewTitle = d.windowTitle();
        return int(QDialog::Rejected);
    };
    print->trigger();
    EXPECT_TRUE(offered.contains(QStringLiteral("Список заказов")));
    // The preview is titled with the report's name, which shows the template filled.
    EXPECT_EQ(previewTitle, QStringLiteral("Список заказов")) << "the template filled without an error";
    EXPECT_FALSE(ui_.saw(QStringLiteral("Заданная папка не существует")));
}

// ---- F3 ----

TEST_P(MainWindowActionsTest, F3OpensTheDriverOfACallSignAndRefusesAnUnknownOne) {
    auto main = start();
    int typed = 0;
    QString shownCaption;
    bool driverShown = false;
    answer = [&](QDialog& d) {
        if (d.objectName() == QStringLiteral("FormFindByTaxiNum")) {
            shownCaption = d.windowTitle();
            // Typed as the dispatcher types it over the 0 the box shows.
            Activate(&d);
            Type(&d, QString::number(typed));
            Press(&d, Qt::Key_Return);
            return d.result();
        }
        if (qobject_cast<TFormDriverAction*>(&d))
            driverShown = true;
        return int(QDialog::Rejected);
    };
    typed = 999;
    main->runAction(QStringLiteral("DriverOpen"));
    EXPECT_EQ(shownCaption, QStringLiteral("Выбор водителя"));
    EXPECT_TRUE(ui_.saw(QStringLiteral("Указанного позывного не существует! Обратитесь к руководству.")));
    EXPECT_FALSE(driverShown);
    typed = 101;
    main->runAction(QStringLiteral("DriverOpen"));
    EXPECT_TRUE(driverShown);
}

// The order card's "Показать водителей свободных в очереди" lists the free drivers of the
// queue the window shows, and nothing while the window shows none.
TEST_P(MainWindowActionsTest, AnOrderCardListsTheFreeDriversOfTheWindowsQueue) {
    // Смирнов has closed his order and stands free; the others on line hold theirs.
    admin()->exec(
        "UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0 WHERE Driver = "
        "(SELECT UniKey FROM DRIVERS WHERE JLogin = 'smirnov')");
    const QString smirnov = QString::fromStdString(
        admin()->query("SELECT FA FROM DRIVERS WHERE JLogin = 'smirnov'")["FA"].asText());
    for (const bool queueShown : {true, false}) {
        SCOPED_TRACE(queueShown ? "queue shown" : "no queue");
        auto main = start(queueShown ? QStringLiteral("TaxiRatingChecked=1\n")
                                     : QStringLiteral("TaxiRatingChecked=0\n"));
        ASSERT_EQ(main->frameTaxiRating != nullptr, queueShown);
        TFormAddZakaz card;
        card.OpenNew(TPhoneRecord{}, QString(), 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
        card.show();
        QToolTip::hideText();
        card.action(QStringLiteral("ShowFreeDrivers"))->trigger();
        if (queueShown)
            EXPECT_TRUE(QToolTip::text().contains(smirnov)) << QToolTip::text().toStdString();
        else
            EXPECT_TRUE(QToolTip::text().isEmpty()) << QToolTip::text().toStdString();
        QToolTip::hideText();
        main->close();
    }
}

// ---- local phone cache ----

TEST_P(MainWindowActionsTest, ThePhoneCacheTakesTheNumbersAddedSinceItsHighestKey) {
    auto main = start(QStringLiteral("isLocalCachePhones=1\nDirectoryLocalCache=") + dir_->path() +
                      QStringLiteral("/\n"));
    ASSERT_TRUE(PhonesCacheOpen());
    EXPECT_TRUE(main->TimerLocalCache->isActive());
    const long long first = knownCaller("+79005550006", false);
    main->runAction(QStringLiteral("CachePhoneUpdate"));
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("+79005550006")), first);
    const long long second = knownCaller("+79005550007", false);
    main->CachePhoneUpdate();
    EXPECT_EQ(PhonesCacheGetKey(QStringLiteral("+79005550007")), second);
    EXPECT_EQ(PhonesCacheGetMaxKey(), second);
    main->close();
}

INSTANTIATE_TEST_SUITE_P(Backends, MainWindowActionsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
