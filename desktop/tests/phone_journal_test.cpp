// The call journal and the robot tasks on the demo office's calls, the recordings they
// play (and the names they refuse), the order card's mode; the rewrite rules and their card.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/journal/phone_journal.h"
#include "desktop/telephony/patterns/phone_patterns.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/telephony/sound.h"
#include "desktop/tests/desktop_fixture.h"
#include "outside/sprecord/sp_event.h"

namespace dorvik::desktop::test {
namespace {

// Drives the call journal, the robot task list and the phone rewrite rules through their actions,
// against each database backend, and checks the models, the tables and the messages shown. Nothing
// is heard: the player here notes each path with its loop flag and counts the stops, and the
// fixture installs it after connecting. Tests change rows through admin(), then build or refresh a
// frame so that its lists read them, stand on a row by a field's value and trigger an action on
// it. Dialogs and questions are answered through hooks on ui_, which must be set before the action
// that opens them.
class RecordingPlayer : public TSoundPlayer {
  public:
    void Play(const QString& path, bool loop) override { played.push_back({path, loop}); }
    void Stop() override { ++stops; }
    void Beep() override {}
    std::vector<std::pair<QString, bool>> played;
    int stops = 0;
};

class PhoneJournalTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
        SetSoundPlayer(&player);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture and must be cleared before the
        // fixture is destroyed. TearDown also runs after a skipped set-up, so it cannot count on a
        // player having been installed.
        SetSoundPlayer(nullptr);
        DesktopTest::TearDown();
    }
    // Writes a recording under the root.
    void recording(const QString& rel) {
        const QString path = root.path() + QLatin1Char('/') + rel;
        // Opening a file for writing does not create its directories, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sprecord::ToneWav(0.1, 440));
    }
    // Makes the first record whose field reads as value the grid's current row; without a match it
    // returns false and leaves the grid where it was. It relies on record i being shown in model
    // row i, and the field must exist, as its index is used without a check.
    bool standOn(ListFrame* list, const char* field, const std::string& value) {
        const db::Recordset& rs = list->model->recordset();
        for (std::size_t i = 0; i < rs.recordCount(); ++i)
            if (rs.row(i).at(static_cast<std::size_t>(rs.columnIndex(field))).asText() == value) {
                list->MainGrid->setCurrentIndex(list->model->index(static_cast<int>(i), 0));
                return true;
            }
        return false;
    }
    RecordingPlayer player;
    // Removed with its contents when the fixture is destroyed, so recordings do not pass from one
    // test to the next.
    QTemporaryDir root;
};

// Both lists open on today: the demo's calls of today (not yesterday's) and robot tasks.
TEST_P(PhoneJournalTest, TheJournalOpensOnTodaysCallsAndTasks) {
    TFramePhoneJournal f;
    f.resize(1100, 500);
    f.InitFrame();
    EXPECT_EQ(f.PC->tabText(0), QStringLiteral("Звонки (операторы)"));
    EXPECT_EQ(f.PC->tabText(1), QStringLiteral("Звонки (голосовой робот)"));
    EXPECT_EQ(f.MainGrid->objectName(), QStringLiteral("MainGrid"));
    EXPECT_EQ(f.GridAudioRobot->objectName(), QStringLiteral("GridAudioRobot"));
    EXPECT_TRUE(f.calls->action(QStringLiteral("Today"))->isChecked());
    // The period is a piece of SQL starting with AND, made to follow another condition. Today has
    // only a lower bound, while Yesterday below needs both ends.
    EXPECT_TRUE(f.calls->periodCondition.startsWith(QStringLiteral(" AND DateOfCall>='")));
    EXPECT_EQ(f.calls->model->rowCount(), 2);
    EXPECT_EQ(f.robot->model->rowCount(), 2);
    EXPECT_TRUE(standOn(f.calls, "Phone", "79161234567"));
    EXPECT_EQ(f.calls->currentValue("FileName").asText(), "demo\\4500.wav");
    EXPECT_EQ(f.calls->currentValue("PhoneHistoryStateName").asText(), "Завершен абонентом");

    f.calls->runPeriod(QStringLiteral("Yesterday"));
    EXPECT_TRUE(f.calls->periodCondition.contains(QStringLiteral(" BETWEEN '")));
    EXPECT_EQ(f.calls->model->rowCount(), 1);
    // Back to today, so that the saved picture shows the list as it opens.
    f.calls->runPeriod(QStringLiteral("Today"));
    SaveShot(f, QStringLiteral("phone-journal"));
}

// "Прослушать": a row's name under the recording root plays without waiting; a missing
// file, a missing root and names that leave the root are refused with their reason.
TEST_P(PhoneJournalTest, RecordingsPlayFromTheRootAndNamesLeavingItAreRefused) {
    recording(QStringLiteral("demo/4500.wav"));
    recording(QStringLiteral("2026/12/14/7.wav"));
    // Both kinds of slash are accepted. 8.wav lies under the root but was not written, so its
    // reason differs from that of the names that leave the root. In demo\..\..\x.wav the first
    // step up cancels demo and the second climbs above the root; a leading slash or a drive letter
    // is refused too.
    const struct {
        const char* name;
        bool plays;
        const char* reason;
    } cases[] = {{"demo\\4500.wav", true, ""},
                 {"2026\\12\\14\\7.wav", true, ""},
                 {"2026/12/14/7.wav", true, ""},
                 {"2026\\12\\14\\8.wav", false, "Ошибка! Не найден файл"},
                 {"..\\secret.wav", false, "выходит за пределы"},
                 {"demo\\..\\..\\x.wav", false, "выходит за пределы"},
                 {"/etc/passwd", false, "выходит за пределы"},
                 {"C:\\rec\\1.wav", false, "выходит за пределы"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a reason left by one case cannot satisfy the next.
        QString error;
        const QString path = RecordingPath(root.path(), QString::fromUtf8(c.name), error);
        EXPECT_EQ(!path.isEmpty(), c.plays);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
    QString error;
    EXPECT_TRUE(RecordingPath(QString(), QStringLiteral("demo\\4500.wav"), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Укажите в настройках клиентской части путь к каталогу с аудиофайлами!"));

    // The calls above were given the root directly; the frame takes it from the local settings, so
    // it is set before Play is triggered.
    Local().AudioFileDirectoryPhoneHistory = root.path();
    TFramePhoneJournal f;
    f.InitFrame();
    ASSERT_TRUE(standOn(f.calls, "Phone", "79161234567"));
    f.calls->action(QStringLiteral("Play"))->trigger();
    ASSERT_EQ(player.played.size(), 1u);
    // The stored backslash has become a slash: demo\4500.wav is played as demo/4500.wav under the
    // root.
    EXPECT_EQ(player.played[0].first, root.path() + QStringLiteral("/demo/4500.wav"));
    EXPECT_FALSE(player.played[0].second);
    f.calls->action(QStringLiteral("Stop"))->trigger();
    EXPECT_EQ(player.stops, 1);
    // A row whose name leaves the root plays nothing.
    admin()->exec("UPDATE PhoneHistory SET FileName = '..\\..\\4500.wav' WHERE FileName IS NOT NULL");
    // The rows are read again so that Play meets the changed name.
    f.calls->Refresh();
    f.calls->action(QStringLiteral("Play"))->trigger();
    // Still the one entry from the first Play.
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_TRUE(ui_.saw(QStringLiteral("выходит за пределы")));
}

// In the order card only that order's calls and tasks, unrestricted by date; clearing,
// filters, days and the order action are hidden.
TEST_P(PhoneJournalTest, TheOrderCardShowsOnlyItsOrdersCalls) {
    // One call and one task get the order's number, so a single row in each list shows that the
    // others were left out. The call is yesterday's, which a list limited to today would not
    // contain.
    admin()->exec("UPDATE PhoneHistory SET Zakaz = 4242 WHERE Phone = '79169990011'");
    admin()->exec("UPDATE ARobot SET Zakaz = 4242 WHERE Phone = '79161234567'");
    TFramePhoneJournal f;
    // Set before InitFrame, so that the mode is already known while the frame is being set up.
    f.readOnly = true;
    f.InitFrame(4242);
    EXPECT_EQ(f.calls->model->rowCount(), 1);  // yesterday's call
    EXPECT_EQ(f.robot->model->rowCount(), 1);
    for (const char* name : {"Clear", "Filter", "Today", "Yesterday", "Order"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.calls->action(QString::fromLatin1(name))->isVisible());
    }
    EXPECT_FALSE(f.robot->action(QStringLiteral("Filter"))->isVisible());
    // Repeat is expected to be disabled, whereas the actions above are hidden.
    EXPECT_FALSE(f.robot->action(QStringLiteral("Repeat"))->isEnabled());
}

// "Очистить" asks before it clears and asks nothing over an empty list; "Заказ" on a call
// without an order says so.
TEST_P(PhoneJournalTest, ClearingAsksFirstAndACallWithoutOrderSaysSo) {
    TFramePhoneJournal f;
    f.InitFrame();
    ASSERT_TRUE(standOn(f.calls, "Phone", "79161234567"));
    f.calls->action(QStringLiteral("Order"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Данный звонок не связан ни с одним заказом!")));

    // The first question is answered No, so the rows must survive; resetting the hook below brings
    // back the default reply, which lets the second call clear the table.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    f.ClearJournal();
    EXPECT_EQ(ui_.count(QStringLiteral("Отмена будет невозможна")), 1);
    EXPECT_GT(admin()->query("SELECT COUNT(*) AS n FROM PhoneHistory")["n"].asInt(), 0);
    ui_.answer = nullptr;
    f.ClearJournal();
    EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM PhoneHistory")["n"].asInt(), 0);
    EXPECT_EQ(f.calls->model->rowCount(), 0);
    f.ClearJournal();  // nothing left: no question
    // Two questions for three calls: the last one found the list empty.
    EXPECT_EQ(ui_.count(QStringLiteral("Отмена будет невозможна")), 2);
}

// "Сотрудник" is who worked at the workplace the call reached, "Ответил" who answered it:
// an unanswered call still names its employee, and a call taken at another's workplace
// names both.
TEST_P(PhoneJournalTest, TheEmployeeAndTheAnsweringUserAreEachTheirOwnColumn) {
    TFramePhoneJournal f;
    f.InitFrame();
    // An empty period lifts the date limit, and the refresh below applies it.
    f.calls->periodCondition.clear();  // the demo's three calls of today and yesterday
    f.calls->Refresh();
    const struct {
        const char* phone;
        const char* employee;
        const char* answered;
    } cases[] = {{"79161234567", "Белов Андрей Николаевич", "Белов Андрей Николаевич"},
                 {"79035550101", "Петрова Анна Сергеевна", ""},
                 {"79169990011", "Петрова Анна Сергеевна", "Белов Андрей Николаевич"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        ASSERT_TRUE(standOn(f.calls, "Phone", c.phone));
        const int row = f.MainGrid->currentIndex().row();
        auto shown = [&](const char* caption) {
            // The column is found by its caption, so the check does not depend on the order of
            // columns.
            const auto& columns = f.calls->model->columns();
            for (std::size_t col = 0; col < columns.size(); ++col)
                if (columns[col].title == QString::fromUtf8(caption))
                    return f.calls->model->index(row, static_cast<int>(col)).data().toString();
            // A marker and not an empty text, because empty is the expected answer for the
            // unanswered call and would hide a missing column.
            return QStringLiteral("<no column>");
        };
        EXPECT_EQ(shown("Сотрудник"), QString::fromUtf8(c.employee));
        EXPECT_EQ(shown("Ответил"), QString::fromUtf8(c.answered));
    }
    // The filter's "ФИО сотрудника" finds the employee's calls, answered or not.
    f.calls->periodCondition = QStringLiteral(" AND FIO LIKE 'Петрова%'");
    f.calls->Refresh();
    // Петрова is the employee of both 79035550101 and 79169990011, although another user answered
    // the second. That call is yesterday's and appears because the new condition replaced the date
    // limit.
    EXPECT_EQ(f.calls->model->rowCount(), 2);
}

// "Отправить SMS" opens the SMS card for a mobile number with the number fixed; a
// landline's row opens nothing.
TEST_P(PhoneJournalTest, SendingAnSmsOpensTheCardForAMobileNumberOnly) {
    // Both numbers are changed before the frame loads: one mobile number with brackets and
    // hyphens, and one of seven digits.
    admin()->exec("UPDATE PhoneHistory SET Phone = '+7(916)123-45-67' WHERE Phone = '79161234567'");
    admin()->exec("UPDATE PhoneHistory SET Phone = '5551234' WHERE Phone = '79035550101'");
    QStringList opened;
    bool locked = false;
    // Notes the card's number and whether its edit is locked, then rejects it, so the test never
    // confirms a message.
    ui_.dialog = [&](QDialog& d) {
        if (auto* card = qobject_cast<TFormAddSMS*>(&d)) {
            opened << card->PhoneRecord.Phone;
            locked = !card->PhoneEdit->isEnabled();
        }
        return int(QDialog::Rejected);
    };
    TFramePhoneJournal f;
    f.InitFrame();
    ASSERT_TRUE(f.calls->action(QStringLiteral("SendSMS"))->isEnabled());
    ASSERT_TRUE(standOn(f.calls, "Phone", "5551234"));
    f.calls->action(QStringLiteral("SendSMS"))->trigger();
    EXPECT_TRUE(opened.isEmpty()) << "a landline takes no SMS";
    ASSERT_TRUE(standOn(f.calls, "Phone", "+7(916)123-45-67"));
    f.calls->action(QStringLiteral("SendSMS"))->trigger();
    // The brackets and hyphens are dropped and the plus is kept: +7(916)123-45-67 arrives as
    // +79161234567.
    EXPECT_EQ(opened, QStringList{QStringLiteral("+79161234567")});
    EXPECT_TRUE(locked);
}

// Robot tasks are repeated or cancelled; an incoming call (kind 0) is no task.
TEST_P(PhoneJournalTest, RobotTasksAreRepeatedOrCancelled) {
    TFramePhoneJournal f;
    f.InitFrame();
    ASSERT_TRUE(standOn(f.robot, "Phone", "79035550101"));
    f.robot->action(QStringLiteral("Cancel"))->trigger();
    // The action may have reloaded the list, so the row is looked up again before its state is
    // read.
    ASSERT_TRUE(standOn(f.robot, "Phone", "79035550101"));
    EXPECT_EQ(f.robot->currentValue("State").asInt(), 8);
    f.robot->action(QStringLiteral("Repeat"))->trigger();
    ASSERT_TRUE(standOn(f.robot, "Phone", "79035550101"));
    EXPECT_EQ(f.robot->currentValue("State").asInt(), 6);

    // The list opens on today's tasks, so the period is switched before this one is looked for.
    // Cancelling it gives state 7, while the task above got 8, so the result of Cancel depends on
    // the task.
    f.robot->runPeriod(QStringLiteral("Yesterday"));
    ASSERT_TRUE(standOn(f.robot, "Phone", "79169990011"));
    f.robot->action(QStringLiteral("Cancel"))->trigger();
    EXPECT_EQ(admin()->query("SELECT State FROM ARobot WHERE Phone = '79169990011'")["State"].asInt(), 7);
}

// The rule card: 8 -> 7 tried on a sample before saving, the uses required, the rule
// stored, changed and deleted through the list.
TEST_P(PhoneJournalTest, RewriteRulesAreTriedAndKept) {
    TFormAddPhonePatterns card;
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Правило изменения телефонного номера"));
    card.TestRule();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен номер телефона!")));
    // The rule asks for an 8 at position 1, counted from 1, removes one digit there and inserts a
    // 7: 89161234567 becomes 79161234567.
    card.setValue("IFSymDigit", db::Value(1));
    card.setValue("SymDigit", db::Value("8"));
    card.setValue("PosDigit", db::Value(1));
    card.setValue("CountDigit", db::Value(1));
    card.setValue("InsertDigit", db::Value("7"));
    card.TestPhone->setText(QStringLiteral("89161234567"));
    card.TestRule();
    EXPECT_EQ(card.TestResult->text(), QStringLiteral("79161234567"));
    // This number starts with 7, so the rule does not apply, and the result of the previous trial
    // must not stay on the card.
    card.TestPhone->setText(QStringLiteral("79161234567"));
    card.TestRule();
    EXPECT_TRUE(card.TestResult->text().isEmpty());
    EXPECT_TRUE(card.complaints().contains(QStringLiteral("Не выбран хотя бы один вариант использования!")));
    // With Action 1 the digits to insert are locked, with 2 the count of digits to remove; the
    // rule tried above did both.
    card.setValue("Action", db::Value(1));
    EXPECT_FALSE(card.control("InsertDigit")->isEnabled());
    card.setValue("Action", db::Value(2));
    EXPECT_FALSE(card.control("CountDigit")->isEnabled());
    EXPECT_TRUE(card.control("InsertDigit")->isEnabled());

    TFramePhonePatterns list;
    list.InitFrame();
    // The office may already have rules, so later counts are compared with this one.
    const int before = list.model->rowCount();
    ui_.dialog = [](QDialog& d) {
        auto* c = qobject_cast<TFormAddPhonePatterns*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        c->setValue("InOut", db::Value(1));
        c->IFNumDigit->setCurrentText(QStringLiteral(">="));
        c->setValue("NumDigit", db::Value(10));
        c->setValue("PosDigit", db::Value(1));
        c->setValue("InsertDigit", db::Value("+"));
        c->setValue("Action", db::Value(2));
        c->setValue("isEnabledSMS", db::Value(1));
        return int(QDialog::Accepted);
    };
    list.action(QStringLiteral("New"))->trigger();
    ASSERT_EQ(list.model->rowCount(), before + 1);
    // Remembered to show that Change edits this same rule and does not store a second one.
    const long long key = list.currentKey();
    EXPECT_EQ(list.currentValue("IFNumDigit").asText(), ">=");
    EXPECT_EQ(list.currentValue("InOut").asInt(), 1);
    QString out;
    // The number has ten digits, which meets the condition >= 10, so the plus is inserted at
    // position 1: 9161234567 becomes +9161234567.
    GetPhoneFromPattern(QStringLiteral("9161234567"), true, false, true, false, out);
    EXPECT_EQ(out, QStringLiteral("+9161234567"));

    ui_.dialog = [](QDialog& d) {
        auto* c = qobject_cast<TFormAddPhonePatterns*>(&d);
        if (!c)
            return int(QDialog::Rejected);
        // The reopened card must show the stored comparison before it is changed.
        EXPECT_EQ(c->IFNumDigit->currentText(), QStringLiteral(">="));
        c->IFNumDigit->setCurrentIndex(0);  // "не учитывать"
        return int(QDialog::Accepted);
    };
    list.Change();
    EXPECT_EQ(list.currentKey(), key);
    // The first choice in the box is stored as NULL and not as its caption.
    EXPECT_TRUE(list.currentValue("IFNumDigit").isNull());

    list.Delete();
    // Back to the starting count, which also shows that Change added no row.
    EXPECT_EQ(list.model->rowCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, PhoneJournalTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
