// The operational card, driver messages, waybills and the customised application.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "desktop/core/data/session.h"
#include "desktop/drivers/custom_app.h"
#include "desktop/drivers/driver_action.h"
#include "desktop/drivers/driver_docs.h"
#include "desktop/drivers/driver_messages.h"
#include "desktop/drivers/offers.h"
#include "desktop/tests/drivers_fixture.h"

namespace dorvik::desktop::test {
namespace {

// Every TEST_P below runs on this fixture. Expectations about stored data go through the admin()
// connection, so they check what reached the database and not just what a form displays.
class DriverActionTest : public DriversTest {
  protected:
    // Builds the card without running it modally: the key goes in first, then FormShow is called
    // by hand to fill the form for that driver. The caller owns the result, and each call gives a
    // fresh form, which is how the tests reread changed data.
    std::unique_ptr<TFormDriverAction> card(const char* login) {
        auto c = std::make_unique<TFormDriverAction>();
        c->DriverKey = driver(login);
        c->FormShow();
        return c;
    }
    // Fetches the driver's current DriversPlace row. It is queried anew after each action, because
    // a Recordset taken earlier does not describe the new state.
    db::Recordset place(long long key) {
        return admin()->query("SELECT * FROM DriversPlace WHERE Driver = ?", {db::Value(key)});
    }
};

TEST_P(DriverActionTest, OnAndOffLineAndFreeOrBusyAsTheServerReadsThem) {
    Server().isLogDriverOnlineHistory = true;
    // A working driver off line and free: Новиков, waiting in the demo's queue, has ended his
    // shift, and holds no order.
    admin()->exec("UPDATE DriversPlace SET isOnline = 0, lat = 0, lon = 0, Zone = 0 WHERE Driver = ?",
                  {db::Value(driver("novikov"))});
    // Closing the open shift matters for the later counts: one open row after going on line, and
    // two rows in the history list.
    admin()->exec("UPDATE DriverOnlineHistory SET DateEnd = ? WHERE Driver = ? AND DateEnd IS NULL",
                  {db::Value(db::Now()), db::Value(driver("novikov"))});
    auto c = card("novikov");
    const long long key = c->DriverKey;
    EXPECT_EQ(c->FIO->text(), QStringLiteral("(110) Новиков Николай Романович"));
    EXPECT_EQ(c->LatStr->text(), QStringLiteral("нет GPS"));
    EXPECT_EQ(c->LonStr->text(), QStringLiteral("нет GPS"));
    EXPECT_EQ(c->LastVersion->text(), QStringLiteral("неизвестно"));
    c->ButtonShowDriverMap->click();  // no position: nothing to show, nothing fails
    SaveShot(*c, QStringLiteral("driver_action"));

    // The region is chosen before the zone. The zone picked by name must leave RegionKey at 2, and
    // both keys are expected in the row once the shift begins.
    c->LCRegion->setCurrentIndex(c->LCRegion->findData(QVariant::fromValue<qlonglong>(2)));
    c->LCZone->setCurrentIndex(c->LCZone->findText(QStringLiteral("Рынок")));
    EXPECT_EQ(c->RegionKey, 2) << "the zone's region";
    c->WorkBeginAction->trigger();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    db::Recordset p = place(key);
    EXPECT_TRUE(p["isOnline"].asBool());
    EXPECT_EQ(p["Zone"].asInt(), 4);
    EXPECT_EQ(p["GeoRegion"].asInt(), 2);
    EXPECT_TRUE(p["isFree"].asBool()) << "@isFree NULL leaves the flag";
    // Exactly one open shift is expected; a count of 2 would mean the earlier one was still open
    // or the start was written twice.
    EXPECT_EQ(
        count("DriverOnlineHistory WHERE Driver = ? AND DateEnd IS NULL AND isManual = 0", {db::Value(key)}),
        1);
    EXPECT_GT(count("DRIVERS WHERE UniKey = ? AND DateUpdate IS NOT NULL", {db::Value(key)}), 0);

    // The first card has already closed as accepted, so a second one is opened to show the state
    // after going on line.
    auto again = card("novikov");
    EXPECT_EQ(again->PanelFree->text(), QStringLiteral("Свободен"));
    // The panel works as a toggle: its caption and the stored isFree flag must change together,
    // free to busy and then back again on the second click.
    again->PanelFree->click();
    EXPECT_EQ(again->PanelFree->text(), QStringLiteral("Занят"));
    EXPECT_FALSE(place(key)["isFree"].asBool()) << "@R=44 with @isFree 0";
    again->PanelFree->click();
    EXPECT_TRUE(place(key)["isFree"].asBool());
    EXPECT_EQ(again->OnlineHistory->model->rowCount(), 2) << "the ended shift and the new one";

    // Gives the end of the shift something to reset. The row starts busy with ClientType 5 and
    // Zone 4, and must finish free with both values at 0; without this update the isFree and
    // ClientType checks would pass trivially.
    admin()->exec("UPDATE DriversPlace SET isFree = 0, ClientType = 5 WHERE Driver = ?", {db::Value(key)});
    again->WorkEndAction->trigger();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    p = place(key);
    EXPECT_FALSE(p["isOnline"].asBool());
    EXPECT_TRUE(p["isFree"].asBool());
    EXPECT_EQ(p["ClientType"].asInt(), 0);
    EXPECT_EQ(p["Zone"].asInt(), 0);
    EXPECT_EQ(count("DriverOnlineHistory WHERE Driver = ? AND DateEnd IS NULL", {db::Value(key)}), 0);
}

TEST_P(DriverActionTest, AStreetSetsZoneAndRegionAndARegionChosenByHandEmptiesTheStreet) {
    auto c = card("ivanov");
    // Setting the text is enough to start the lookup, so zone and region can be checked on the
    // very next line.
    c->STREET->setText(QStringLiteral("Рыночная ул."));
    EXPECT_EQ(c->LCZone->currentText(), QStringLiteral("Рынок"));
    EXPECT_EQ(c->LCRegion->currentData().toLongLong(), 2);
    EXPECT_EQ(c->STREET->text(), QStringLiteral("Рыночная ул.")) << "a street that sets the region stays";
    // Differs from the previous street just in the case of its first letter. No match is found, so
    // the zone and region set a moment ago must fall back to the first entry, with ZoneKey 0.
    c->STREET->setText(QStringLiteral("рыночная ул."));
    EXPECT_EQ(c->LCZone->currentIndex(), 0) << "looked up exactly";
    EXPECT_EQ(c->LCRegion->currentIndex(), 0);
    EXPECT_EQ(c->ZoneKey, 0);
    // Puts a street back in the field, so that choosing region 2 by hand has something to clear.
    c->STREET->setText(QStringLiteral("Ленина ул."));
    c->LCRegion->setCurrentIndex(c->LCRegion->findData(QVariant::fromValue<qlonglong>(2)));
    EXPECT_TRUE(c->STREET->text().isEmpty());
    EXPECT_EQ(c->ZoneKey, 0) << "the zone of another region is not kept";
}

TEST_P(DriverActionTest, ExpiredLicenceIsRedAndTabsFollowRightsAndSettings) {
    // Must be set before the card is built, because the history tab is hidden while the form is
    // being filled. The messages tab then has to be the current one.
    Server().isLogDriverOnlineHistory = false;
    auto c = card("kuznetsov");
    EXPECT_TRUE(c->v_date_end->styleSheet().contains(QStringLiteral("red")));
    EXPECT_FALSE(c->PG->isTabVisible(c->PG->indexOf(c->TabSheetOnlineHistory)));
    EXPECT_TRUE(c->PG->isTabVisible(c->PG->indexOf(c->TabSheetDriverMessages)));
    EXPECT_EQ(c->PG->currentWidget(), c->TabSheetDriverMessages);
    auto fresh = card("ivanov");
    EXPECT_TRUE(fresh->v_date_end->styleSheet().isEmpty());
    EXPECT_EQ(fresh->LatStr->text(), QStringLiteral("55.755800"));
    // Dates in the office's form, as the other cards have them.
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( |$)"));
    // Matches a date alone or one followed by a space and a time: 14.12.2026 passes, 2026-12-14
    // does not. Empty labels are skipped, hence the separate check after the loop that the licence
    // date is really there.
    for (QLabel* l : {c->v_date_end, fresh->v_date_end, fresh->LastActivity})
        if (!l->text().isEmpty()) {
            EXPECT_TRUE(date.match(l->text()).hasMatch()) << l->text().toStdString();
        }
    EXPECT_FALSE(fresh->v_date_end->text().isEmpty());
}

TEST_P(DriverActionTest, AMessageToAnOfflineDriverAsksFirst) {
    // The sign of ClientType counts, not just whether it is zero: for the same driver 5 sends
    // without a question, while -5 asks, as 0 does for the other driver.
    struct Case {
        const char* login;
        int clientType;
        bool asked;
    } cases[] = {{"ivanov", 5, false}, {"ivanov", -5, true}, {"sokolov", 0, true}};
    for (const Case& k : cases) {
        admin()->exec("UPDATE DriversPlace SET ClientType = ? WHERE Driver = ?",
                      {db::Value(k.clientType), db::Value(driver(k.login))});
        auto c = card(k.login);
        // Clears what earlier cases recorded; otherwise the question from the second case would
        // satisfy the third.
        ui_.messages.clear();
        ui_.answer = [](const QString&, const QString&) { return static_cast<int>(Ui::No); };
        c->SendMessage();
        EXPECT_EQ(ui_.saw(QStringLiteral("Водитель не в сети.")), k.asked) << k.login << " " << k.clientType;
    }
}

TEST_P(DriverActionTest, AMessageOnThreeQuotedLinesIsStoredAsOneLine) {
    const long long key = driver("petrov");
    // Takes the place of the modal loop: it receives the dialog that OpenDriverMessage opens,
    // fills it in and returns its result. Any other kind of dialog is rejected, which would make
    // the call below fail.
    ui_.dialog = [](QDialog& d) {
        auto* m = qobject_cast<TFormAddDriverMessage*>(&d);
        if (!m)
            return static_cast<int>(QDialog::Rejected);
        EXPECT_FALSE(m->AnswerAction->isEnabled());
        // Four quote marks and two CRLF breaks go in. The quotes are dropped and each break
        // becomes a single space, giving the one line expected in the table below.
        m->MessageText->setPlainText(QStringLiteral("\"Срочно\"\r\nна \"вокзал\"\r\nпожалуйста"));
        m->Send();
        return m->result();
    };
    // The meaning of the last argument depends on the mode: a driver's key for New, a message's
    // key for Existing.
    EXPECT_TRUE(OpenDriverMessage(nullptr, TFormAddDriverMessage::New, key));
    // InOut = 1 marks an outgoing message, and isSend = 0 one that has not been sent yet.
    EXPECT_EQ(count("DriverMessages WHERE Driver = ? AND Message = ? AND InOut = 1 AND isSend = 0",
                    {db::Value(key), db::Value("Срочно на вокзал пожалуйста")}),
              1);

    // An empty text writes nothing.
    TFormAddDriverMessage empty;
    // Loaded directly, without the dialog hook, so that Send can be called on an empty text and
    // the refusal seen in both the message and the result.
    ASSERT_TRUE(empty.LoadMessage(TFormAddDriverMessage::New, key));
    empty.Send();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен текст сообщения! ")));
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST_P(DriverActionTest, AnIncomingMessageIsHandledUnderItsLock) {
    const long long msg = admin()
                              ->query("SELECT UniKey FROM DriverMessages WHERE InOut = 0 AND Driver = ?",
                                      {db::Value(driver("petrov"))})["UniKey"]
                              .asInt();
    {
        // The inner block limits the card's lifetime. The card must stay alive while the second
        // operator is refused, and be destroyed before the checks below, which need LockUser to be
        // NULL.
        TFormAddDriverMessage mine;
        ASSERT_TRUE(mine.LoadMessage(TFormAddDriverMessage::Existing, msg));
        EXPECT_EQ(mine.windowTitle(), QStringLiteral("Входящее сообщение от водителя"));
        EXPECT_TRUE(mine.ItsOKAction->isEnabled());
        EXPECT_FALSE(mine.OK->isEnabled());
        // Another operator is refused while the card is open.
        Session().user.CurrentUserUniKey = 2;
        // The operator is taken from the shared session, so changing the user key is enough to act
        // as somebody else while the first card still holds the message.
        EXPECT_FALSE(OpenDriverMessage(nullptr, TFormAddDriverMessage::Existing, msg));
        EXPECT_TRUE(ui_.saw(QStringLiteral("Сообщение уже открыто другим сотрудником.")));
        // Back to the first operator before handling the message, because UserProcessed is
        // expected to be 1, the user who holds the lock.
        Session().user.CurrentUserUniKey = 1;
        mine.ItsOK();
    }
    EXPECT_EQ(
        count(
            "DriverMessages WHERE UniKey = ? AND isProcessed = 1 AND UserProcessed = 1 AND LockUser IS NULL",
            {db::Value(msg)}),
        1);
    // The second operator tries again. The load that was refused above must succeed now that the
    // first card is gone.
    Session().user.CurrentUserUniKey = 2;
    TFormAddDriverMessage theirs;
    EXPECT_TRUE(theirs.LoadMessage(TFormAddDriverMessage::Existing, msg)) << "the lock went with the card";
}

TEST_P(DriverActionTest, TheJournalListsTodaysMessagesAndResendsOnlyOutgoingOnes) {
    TFrameDriverMessages f;
    // Key 0 lists messages of all drivers; a driver's key narrows the list, as the last lines show
    // with 2 rows instead of 4.
    f.InitFrame(0);
    EXPECT_EQ(f.model->rowCount(), 4) << "the demo messages of today";
    EXPECT_TRUE(f.action(QStringLiteral("AllToday"))->isChecked());
    // Switching the period reloads the list and moves the check mark, so both are tested in each
    // direction.
    f.runPeriod(QStringLiteral("AllYesturday"));
    EXPECT_EQ(f.model->rowCount(), 0);
    EXPECT_FALSE(f.action(QStringLiteral("AllToday"))->isChecked());
    f.runPeriod(QStringLiteral("AllToday"));
    for (int r = 0; r < f.model->rowCount(); ++r) {
        f.MainGrid->setCurrentIndex(f.model->index(r, 0));
        const long long key = f.currentKey();
        // Marks the message as sent first. After that, isSend = 0 can come just from ReSend,
        // whatever state the demo row was in.
        admin()->exec("UPDATE DriverMessages SET isSend = 1 WHERE UniKey = ?", {db::Value(key)});
        f.ReSend();
        // Read from the row that is still current after ReSend, so the expectation relies on the
        // selection staying where the loop put it.
        const bool outgoing = f.currentValue("InOut").asBool();
        EXPECT_EQ(count("DriverMessages WHERE UniKey = ? AND isSend = 0", {db::Value(key)}),
                  outgoing ? 1 : 0);
    }
    TFrameDriverMessages one;
    one.InitFrame(driver("ivanov"));
    EXPECT_EQ(one.model->rowCount(), 2);
}

TEST_P(DriverActionTest, AWaybillCallSignFollowsTheControlSetting) {
    struct Case {
        bool control;
        const char* typed;
        const char* shown;
        bool driverTaken;
    } cases[] = {
        {true, "102", "102", true},   // a number in force
        {true, "104", "0", false},    // the dismissed driver's number ended
        {false, "104", "104", true},  // the same accepted when the office does not control numbers
        {true, "999", "0", false},
    };
    for (const Case& k : cases) {
        // The setting is changed before the form is created, and each case gets a new form, so no
        // driver key carries over from the case before.
        Server().isControlTaxiNum = k.control;
        TFormAddDriverDoc d;
        d.LoadDriverDoc(0, 0, 0);
        d.TaxiNum->setText(QString::fromLatin1(k.typed));
        // Setting text from code does not move the focus, so the handler for leaving the field is
        // called by hand. With control on, 104 becomes 0 and DriverKey stays 0; with control off
        // the number stays and a driver is taken.
        d.TaxiNumExit();
        EXPECT_EQ(d.TaxiNum->text(), QString::fromLatin1(k.shown)) << k.typed << k.control;
        EXPECT_EQ(d.DriverKey != 0, k.driverTaken) << k.typed << k.control;
    }
}

TEST_P(DriverActionTest, AWaybillIsNumberedSavedAndReadBack) {
    TFormAddDriverDoc d;
    // A document key of 0 starts a new waybill, here with the driver already given.
    d.LoadDriverDoc(0, driver("ivanov"), 0);
    EXPECT_EQ(d.DocNumber->text(), QStringLiteral("3")) << "after the two demo waybills of the series";
    // The first attempt must be refused because no car is chosen. The same form is then completed
    // and accepted, so a refusal must leave it usable.
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введено транспортное средство!")));
    d.LoadCar(
        admin()->query("SELECT UniKey FROM Cars WHERE GOV_NUMBER = 'Лада Гранта А123ВС'")["UniKey"].asInt());
    // Index 1 is the actual start of the trip. Date and time are separate fields that are stored
    // as one value, 14 December 2026 07:45.
    d.TripDate[1]->setDate(QDate(2026, 12, 14));
    d.TripTime[1]->setText(QStringLiteral("07:45"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The key is known once accept has inserted the row; the form holds it in DocKey.
    const long long key = d.DocKey;
    ASSERT_GT(key, 0);
    db::Recordset row = admin()->query("SELECT * FROM DriverDocs WHERE UniKey = ?", {db::Value(key)});
    EXPECT_EQ(row["DateTaxiFactStart"].asDateTime(), db::DateTime::FromCivil(2026, 12, 14, 7, 45));
    // The planned start was not filled in, and an empty pair of fields must be stored as NULL
    // rather than as some default date.
    EXPECT_TRUE(row["DateTaxiPlanStart"].isNull());

    TFormAddDriverDoc again;
    again.LoadDriverDoc(key, 0, 0);
    EXPECT_EQ(again.TripTime[1]->text(), QStringLiteral("07:45"));
    // Saves again with nothing changed. Reading and writing back must not shift any of the listed
    // fields, so they are compared as text with the row of the first save.
    again.accept();
    db::Recordset same = admin()->query("SELECT * FROM DriverDocs WHERE UniKey = ?", {db::Value(key)});
    for (const char* c : {"DateDocBegin", "DateDocEnd", "DateTaxiFactStart", "DocNumber", "Driver", "Car"})
        EXPECT_EQ(same[c].asText(), row[c].asText()) << c;
}

// Pure text building with no database, so it is a plain TEST and does not run once per backend.
TEST(CustomAppConfig, MembersInOrderEveryValueEscaped) {
    CustomAppSettings s;
    s.accountName = QStringLiteral("Такси \"Ромашка\"");
    s.updateUrl = QStringLiteral(" http://u/list ");
    s.mainServer = QStringLiteral(" 10.0.0.1 ");
    s.mainPort = 4999;
    s.uniqueAccount = true;
    // The spaces around both addresses are trimmed and the quotes in the name are escaped. An
    // empty login is still written, the port is a bare number, and with no reserve server the list
    // holds one entry.
    EXPECT_EQ(
        ServerCfgText(s, QString()),
        R"({"UNIACC":"1","ACCOUNTS":[{"ACCNAME":"Такси \"Ромашка\"","LOGIN":"","SERVERS_UPDATE_URL":"http://u/list",)"
        R"("SERVERS":[{"SERVER":"10.0.0.1","PORT":4999}]}]})");
    s.reserveServer = QStringLiteral("10.0.0.2");
    s.reservePort = 5000;
    s.uniqueAccount = false;
    // Setting a reserve server adds a second entry after the main one, and UNIACC turns into the
    // string "0".
    EXPECT_EQ(
        ServerCfgText(s, QStringLiteral("ivanov")),
        R"({"UNIACC":"0","ACCOUNTS":[{"ACCNAME":"Такси \"Ромашка\"","LOGIN":"ivanov","SERVERS_UPDATE_URL":"http://u/list",)"
        R"("SERVERS":[{"SERVER":"10.0.0.1","PORT":4999},{"SERVER":"10.0.0.2","PORT":5000}]}]})");
}

TEST_P(DriverActionTest, PackagesAreBuiltForDriversWithLoginsAndFailuresAreNotCounted) {
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());
    // The per-driver script keeps what it was given and fails for driver 3.
    QFile sh(scripts.filePath(QStringLiteral("a-dorvik_resign_apk.sh")));
    ASSERT_TRUE(sh.open(QIODevice::WriteOnly));
    // Argument 1 is the driver's key and argument 2 the path of the configuration. The script
    // records the file's mode and copies its contents, then its last command sets the exit status:
    // 1 for driver 3 and 0 for the others.
    sh.write(("#!/bin/sh\nstat -c %a \"$2\" > \"" + scripts.path().toStdString() + "/mode\"\ncp \"$2\" \"" +
              scripts.path().toStdString() + "/cfg-$1\"\n[ \"$1\" != 3 ]\n")
                 .c_str());
    sh.close();
    // The script is run as a program, so it needs the owner's execute bit.
    sh.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CustomAppSettings s;
    s.folder = scripts.path();  // without a trailing separator
    s.accountName = QStringLiteral("Taxi");
    s.mainServer = QStringLiteral("h");
    // Drivers 2 and 5 have no login and are skipped without being reported. Of the remaining
    // three, 1 and 4 succeed and 3 fails, giving 2 built and 1 failure.
    const CustomAppResult r = BuildCustomApps(s, 1,
                                              {{1, QStringLiteral("a")},
                                               {2, QString()},
                                               {3, QStringLiteral("c")},
                                               {4, QStringLiteral("d")},
                                               {5, QString()}});
    EXPECT_EQ(r.built, 2);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_TRUE(r.failures[0].contains(QStringLiteral("код завершения 1")));
    // Driver 4 comes after the failing one, so its file also proves that a failure does not stop
    // the run.
    QFile cfg(scripts.filePath(QStringLiteral("cfg-4")));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // The file holds the generated text for this driver's login, followed by a CRLF.
    EXPECT_EQ(cfg.readAll().toStdString(), ServerCfgText(s, QStringLiteral("d")) + "\r\n");
    QFile mode(scripts.filePath(QStringLiteral("mode")));
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    EXPECT_EQ(mode.readAll().trimmed().toStdString(), "600") << "server.cfg is private";
    EXPECT_FALSE(QFile::exists(scripts.filePath(QStringLiteral("cfg-2")))) << "no login, no package";

    // The common package: a missing script is reported, not counted.
    const CustomAppResult none = BuildCustomApps(s, 0, {});
    EXPECT_EQ(none.built, 0);
    EXPECT_EQ(none.failures.size(), 1);
}

// Runs each TEST_P above once for every database backend and puts the backend's name into the test
// name, so a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Backends, DriverActionTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
