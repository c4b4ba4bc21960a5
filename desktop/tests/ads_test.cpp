// Announcements: the list with its condition buttons and sorting, the card's checks and
// writes, and the main window's running line, against the demo city on both backends.
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "database/procedures/codes/P_ADS.h"
#include "desktop/admin/ads.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/call.h"
#include "platform/db/error.h"

namespace dorvik::desktop::test {
namespace {

// Fixture for tests that drive the announcements list, its card and the main window, then compare
// what they show with rows read straight from the database. The clock stands at noon on 1 March
// 2026, so whether an announcement is in force doesn't depend on the day the tests run. Dialogs
// are answered by hooks in ui_, which must be set before the call that opens the dialog.
class AdsTest : public DesktopTest {
  protected:
    // A skip in the base SetUp only leaves that function, so it is checked again here before
    // anything else is prepared.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        // The demo's announcements are judged on a fixed day.
        db::SetClock([] { return db::DateTime::FromCivil(2026, 3, 1, 12, 0, 0); });
    }
    // The clock is set for the whole program, not for one test object, so it is put back here.
    // This runs after a skipped SetUp too, when no clock was set.
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    // Used by the tests that build the frame without the main window. The administrator flag is
    // set by hand on the session, before the reference data and the user rights are loaded.
    void connect() {
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // The statement must name its result column n. It goes through the admin connection, so the
    // number is independent of what the list has loaded.
    long long count(const std::string& sql) { return admin()->query(sql)["n"].asInt(); }
    // fill runs while the card is open, and its return value becomes the dialog's result. A dialog
    // of another class is rejected. The callbacks below capture the test's locals by reference, so
    // the card must be opened within the same test.
    void onCard(std::function<int(TFormAddAds&)> fill) {
        ui_.dialog = [fill](QDialog& d) {
            auto* c = qobject_cast<TFormAddAds*>(&d);
            return c ? fill(*c) : int(QDialog::Rejected);
        };
    }
    // A refused card stays open with a result other than Accepted, so one callback can press OK
    // several times, correcting the fields in between.
    static int PressOk(FieldCard& f) {
        f.tryAccept();
        return f.result();
    }
    // Writes raw text into the edit, as a user would, so that an impossible date can be entered.
    // The cast is unchecked: the field's control must be a QLineEdit.
    static void Type(FieldCard& f, const char* field, const QString& text) {
        static_cast<QLineEdit*>(f.control(field))->setText(text);
    }
    // The names come in the order of the model's rows, so the same helper serves for checking both
    // content and sorting.
    static std::vector<std::string> Names(const ListFrame& f) {
        std::vector<std::string> out;
        for (int r = 0; r < f.model->rowCount(); ++r) out.push_back(f.valueAt(r, "ShortName").asText());
        return out;
    }
};

TEST_P(AdsTest, ConditionButtonsListInForceEndedOrAllAndCountThem) {
    connect();
    TFrameAds f;
    // One ending at the very moment is still in force.
    admin()->exec("UPDATE ADS SET DateEnd = '2026-03-01 12:00:00' WHERE ShortName = 'Зимняя резина'");
    // The expected number repeats the rule in SQL: no end, or an end not before the fixed noon.
    // The row moved to exactly 12:00:00 above therefore counts as active.
    const long long active =
        count("SELECT COUNT(*) AS n FROM ADS WHERE DateEnd IS NULL OR DateEnd >= '2026-03-01 12:00:00'");
    const long long all = count("SELECT COUNT(*) AS n FROM ADS");
    // These two guard the test's own data: with no ended rows, the three buttons could not be told
    // apart.
    ASSERT_GE(active, 3);
    ASSERT_GT(all, active);
    f.InitFrame(0);
    EXPECT_TRUE(f.action(QStringLiteral("Active"))->isChecked());
    EXPECT_EQ(f.model->rowCount(), active);
    EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Всего: %1").arg(active));
    f.runPeriod(QStringLiteral("NotActive"));
    // A row is either in force or ended, so the two lists together must make up the whole.
    EXPECT_EQ(f.model->rowCount(), all - active);
    const auto ended = Names(f);
    EXPECT_NE(std::find(ended.begin(), ended.end(), "Праздники"), ended.end());
    EXPECT_EQ(std::find(ended.begin(), ended.end(), "Зимняя резина"), ended.end());
    EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Всего: %1").arg(all - active));
    EXPECT_FALSE(f.action(QStringLiteral("Active"))->isChecked());
    f.runPeriod(QStringLiteral("All"));
    EXPECT_EQ(f.model->rowCount(), all);
    // The transport type's name and the author come with the row.
    for (int r = 0; r < f.model->rowCount(); ++r) {
        if (f.valueAt(r, "ShortName").asText() != "Вокзал")
            continue;
        EXPECT_EQ(f.valueAt(r, "ZAKAZ_TYPE").asText(), "Минивэн");
        EXPECT_FALSE(f.valueAt(r, "FIO").asText().empty());
    }
}

TEST_P(AdsTest, TitleClicksSortUpDownAndTheThirdGivesTheServersOrderBack) {
    connect();
    TFrameAds f;
    f.InitFrame(0);
    f.runPeriod(QStringLiteral("All"));
    // Taken before the first click, as the reference for the third.
    const auto server = Names(f);
    f.titleClicked(1);  // "Краткое наименование"
    auto up = Names(f);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end())) << up.front();
    f.titleClicked(1);
    auto down = Names(f);
    // Read from the back, a descending list is ascending, so the same check serves.
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    f.titleClicked(1);
    EXPECT_EQ(Names(f), server);
    EXPECT_EQ(f.selectOrder().indexOf(QStringLiteral("ORDER BY")), -1);
}

TEST_P(AdsTest, CardRefusesAMissingStartAndAnEndNotAfterItAndStoresNoEndAsNull) {
    connect();
    TFrameAds f;
    f.InitFrame(0);
    const long long before = count("SELECT COUNT(*) AS n FROM ADS");
    bool groupHidden = false, groupShown = false;
    // Four presses on one card: no start, an end equal to the start, an impossible end, and then
    // an empty end, which is accepted.
    onCard([&](TFormAddAds& c) {
        groupHidden = c.CarTypeGroup->isHidden();  // employees are chosen on a new card
        c.setValue("AdsType", db::Value(1));
        groupShown = !c.CarTypeGroup->isHidden();
        c.setValue("ShortName", db::Value("Проверка"));
        Type(c, "DateBegin", QString());
        EXPECT_NE(PressOk(c), QDialog::Accepted);
        Type(c, "DateBegin", QStringLiteral("01.03.2026"));
        // Date and time are separate fields. With 10:00 on 1 March on both sides the two moments
        // are equal, which is refused just like an earlier end.
        c.setValue("TimeBegin", db::Value(TimeOfDay(10, 0)));
        Type(c, "DateEnd", QStringLiteral("01.03.2026"));
        c.setValue("TimeEnd", db::Value(TimeOfDay(10, 0)));
        EXPECT_NE(PressOk(c), QDialog::Accepted) << "an end equal to the start";
        Type(c, "DateEnd", QStringLiteral("31.02.2026"));
        EXPECT_NE(PressOk(c), QDialog::Accepted) << "an end that is no date";
        // Only the date is emptied; TimeEnd was set to 10:00 above and is not cleared here. The
        // stored end must still be null, not a time without a day.
        Type(c, "DateEnd", QString());
        return PressOk(c);
    });
    f.New();
    EXPECT_TRUE(groupHidden);
    EXPECT_TRUE(groupShown);
    // Stops the test before the messages are indexed, since reading past the end of the vector
    // would be undefined.
    ASSERT_GE(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Не введена дата Начала!\r\n"));
    EXPECT_EQ(ui_.messages[1].text, QStringLiteral("Дата начала больше даты окончания!\r\n"));
    EXPECT_EQ(ui_.messages[2].text, QStringLiteral("Неверная дата окончания!\r\n"));
    // One more row after four presses: the refused ones wrote nothing.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ADS"), before + 1);
    auto row = admin()->query("SELECT * FROM ADS WHERE ShortName = 'Проверка'");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_TRUE(row["DateEnd"].isNull());
    EXPECT_EQ(row["DateBegin"].asDateTime(), db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0));
    EXPECT_EQ(row["AdsType"].asInt(), 1);
    EXPECT_EQ(row["UserCreate"].asInt(), 1);
    // Without end it is in force, and the list stands on it.
    EXPECT_TRUE(f.action(QStringLiteral("Active"))->isChecked());
    EXPECT_EQ(f.currentValue("ShortName").asText(), "Проверка");
    // The procedure refuses what the card refuses.
    db::Call bad("P_ADS");
    // Sent directly, without the card, so that the database's own check is what answers. Start and
    // end are both 10:00 on 1 March.
    bad.set("@R", proc::P_ADS::Add)
        .set("@ShortName", "x")
        .set("@AdsType", 1)
        .set("@DateBegin", db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0));
    bad.set("@DateEnd", db::DateTime::FromCivil(2026, 3, 1, 10, 0, 0));
    EXPECT_THROW(admin()->execute(bad), db::DbError);
}

TEST_P(AdsTest, ChangeKeepsTheTimesAndTheEmployeesLineHasNoTransportType) {
    connect();
    TFrameAds f;
    f.InitFrame(0);
    f.runPeriod(QStringLiteral("All"));
    for (int r = 0; r < f.model->rowCount(); ++r)
        if (f.valueAt(r, "ShortName").asText() == "Вокзал")
            f.MainGrid->selectRow(r);
    ASSERT_EQ(f.currentValue("ShortName").asText(), "Вокзал");
    // Kept because the row is looked up by key after the change and again after the deletion.
    const long long key = f.currentKey();
    QString shownType;
    onCard([&](TFormAddAds& c) {
        shownType = c.findChild<QComboBox*>(QStringLiteral("CarType"))->currentText();
        EXPECT_EQ(c.value("TimeEnd").asDateTime(), TimeOfDay(23, 59));
        // The row had a transport type; turning it into type 0 must clear CarType in the table.
        c.setValue("AdsType", db::Value(0));
        c.setValue("AdsText", db::Value("Новый текст"));
        return PressOk(c);
    });
    f.Change();
    EXPECT_EQ(shownType, QStringLiteral("Минивэн"));
    auto row = admin()->query("SELECT * FROM ADS WHERE AdsKey = ?", {db::Value(key)});
    EXPECT_EQ(row["AdsText"].asText(), "Новый текст");
    EXPECT_EQ(row["AdsType"].asInt(), 0);
    EXPECT_TRUE(row["CarType"].isNull());
    // The card splits each moment into date and time. Neither was touched, so both must be joined
    // again unchanged: 31.12.2099 and 23:59 give the same end as before.
    EXPECT_EQ(row["DateEnd"].asDateTime(), db::DateTime::FromCivil(2099, 12, 31, 23, 59, 0));
    EXPECT_EQ(row["DateBegin"].asDateTime(), db::DateTime::FromCivil(2026, 1, 1, 0, 0, 0));

    // Delete asks first; No keeps the row.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    f.deleteCurrent();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ADS WHERE AdsKey = " + std::to_string(key)), 1);
    // With no answer hook set, the fixture's default reply lets the deletion through.
    ui_.answer = nullptr;
    f.deleteCurrent();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ADS WHERE AdsKey = " + std::to_string(key)), 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Вы действительно хотите удалить?")));
    EXPECT_EQ(ui_.messages.back().caption, QStringLiteral("Предупреждение"));
}

// ---- the running line ----

class AdsTickerTest : public AdsTest {
  protected:
    // Type 0 rows are cleared first so that the line has a single text to show. The new row has no
    // end and began on 1 January, so it is in force at the fixed noon. It is written before the
    // window starts.
    std::unique_ptr<TMainForm> start() {
        // One announcement for the employees.
        admin()->exec("DELETE FROM ADS WHERE AdsType = 0");
        admin()->exec(
            "INSERT INTO ADS (AdsType, ShortName, AdsText, DateBegin, DateCreate) VALUES "
            "(0, 'Планёрка', 'В пятницу в 10:00 планёрка операторов в большом зале.', '2026-01-01 00:00:00', "
            "'2026-01-01 00:00:00')");
        return startMainAs(QStringLiteral("admin"));
    }
};

TEST_P(AdsTickerTest, TheLineShowsTheEmployeesAnnouncementScrollsAndKeepsItOnAnError) {
    auto main = start();
    auto* ticker = main->findChild<AdsTicker*>();
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->TimerAdsReload->interval(), 60000);
    main->show();  // the window's first showing starts the line
    // Read before the events run: on a slow machine the line's 200 ms step may already come
    // while the window is being drawn, and the steps below are the test's own.
    const QString text = QStringLiteral(" В пятницу в 10:00 планёрка операторов в большом зале.");
    EXPECT_EQ(main->LabelAds->text(), text);
    QApplication::processEvents();
    EXPECT_TRUE(ticker->TimerAdsReload->isActive());
    EXPECT_FALSE(main->PanelAds->isHidden());
    EXPECT_TRUE(ticker->TimerAdsRunning->isActive());

    // Two letters: a blank and the letters, back where it started after three ticks.
    admin()->exec("UPDATE ADS SET AdsText = 'аб' WHERE AdsType = 0");
    // Called directly, as the reload timer would otherwise need a minute.
    ticker->AdsUpdate();
    EXPECT_EQ(main->LabelAds->text(), QStringLiteral(" аб"));
    // Each tick moves the first character to the end: " аб", "аб ", "б а", " аб". Three characters
    // need three ticks. The test does not run the event loop again, so the steps are those it
    // calls itself.
    ticker->TimerAdsRunningTimer();
    EXPECT_EQ(main->LabelAds->text(), QStringLiteral("аб "));
    ticker->TimerAdsRunningTimer();
    ticker->TimerAdsRunningTimer();
    EXPECT_EQ(main->LabelAds->text(), QStringLiteral(" аб"));

    // Closed by the user, it stays closed until another text comes.
    main->PanelAds->hide();
    // The text is still the same, so this reload must not bring the closed panel back.
    ticker->AdsUpdate();
    EXPECT_TRUE(main->PanelAds->isHidden());
    admin()->exec("UPDATE ADS SET AdsText = 'вг' WHERE AdsType = 0");
    ticker->AdsUpdate();
    EXPECT_FALSE(main->PanelAds->isHidden());
    EXPECT_EQ(main->LabelAds->text(), QStringLiteral(" вг"));

    // An error leaves the line as it was.
    admin()->exec("ALTER TABLE ADS RENAME TO ADS_AWAY");
    ticker->AdsUpdate();
    EXPECT_EQ(main->LabelAds->text(), QStringLiteral(" вг"));
    EXPECT_FALSE(main->PanelAds->isHidden());
    admin()->exec("ALTER TABLE ADS_AWAY RENAME TO ADS");

    // No announcement in force: the line goes.
    admin()->exec("UPDATE ADS SET DateEnd = '2026-02-01 00:00:00' WHERE AdsType = 0");
    ticker->AdsUpdate();
    EXPECT_TRUE(main->PanelAds->isHidden());
    EXPECT_FALSE(ticker->TimerAdsRunning->isActive());
}

TEST_P(AdsTickerTest, TheNavigationActionOpensTheListOnTheAnnouncementsInForce) {
    auto main = start();
    ASSERT_TRUE(main->runAction(QStringLiteral("Ads")));
    // The cast gives null if the action opened some other frame, and the assertion then ends the
    // test before the pointer is used.
    auto* frame = qobject_cast<TFrameAds*>(main->workFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->action(QStringLiteral("Active"))->isChecked());
    EXPECT_EQ(
        frame->model->rowCount(),
        count("SELECT COUNT(*) AS n FROM ADS WHERE DateEnd IS NULL OR DateEnd >= '2026-03-01 12:00:00'"));
    main->resize(1200, 700);
    SaveShot(*main, QStringLiteral("ads_list"));
}

// Each test runs once per backend, with the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AdsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
// Parameters belong to a suite and are not inherited, so the derived fixture needs its own
// instantiation.
INSTANTIATE_TEST_SUITE_P(Backends, AdsTickerTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
