// Start-up, login, rights, the settings row and connection recovery against a demo database.
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "database/database.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/stop_signal.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/names.h"

namespace dorvik::desktop::test {
namespace {

// Captions come back in tree order, so a comparison with the result checks the order of the groups
// as well as their presence. An item merely hidden with setHidden would still be listed here; the
// checks therefore need a forbidden group to be absent from the tree.
QStringList TopNodes(QTreeWidget* tv) {
    QStringList out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) out << tv->topLevelItem(i)->text(0);
    return out;
}

// Collects one level below the top node with this caption. An unknown caption gives an empty list,
// and because the loop does not stop at a match, two top nodes with the same caption would have
// their children joined.
QStringList Children(QTreeWidget* tv, const QString& top) {
    QStringList out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = tv->topLevelItem(i);
        if (n->text(0) != top)
            continue;
        for (int j = 0; j < n->childCount(); ++j) out << n->child(j)->text(0);
    }
    return out;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// count in the caller. The file is opened without QIODevice::Text, which would turn \r\n into \n
// and break the line-end checks on the log.
QString ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

using StartupTest = DesktopTest;

// The directory is left without the program files that the other start-up tests write first, so
// FormCreate has to fail before any login. Exactly one message may appear, and it names the full
// path of the missing file.
TEST_P(StartupTest, MissingConnectionFileEndsTheProgram) {
    TMainForm main(dir_->path());
    EXPECT_FALSE(main.FormCreate({}));
    EXPECT_TRUE(DbLink().terminateRequested());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              QStringLiteral("Ошибка! Не найден файл: ") + dir_->path() + QStringLiteral("/dorvik.udl"));
}

TEST_P(StartupTest, WrongPasswordEndsWithTheDatabasesReason) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("not-the-password"));
    TMainForm main(dir_->path());
    EXPECT_FALSE(main.FormCreate({}));
    // The list is compared whole: one login dialog in mode 1 and no second try after the refusal.
    EXPECT_EQ(ui_.dialogModes, std::vector<int>{1});
    ASSERT_EQ(ui_.messages.size(), 1u);
    const QString prefix = QStringLiteral("Ошибка: Невозможно войти в систему.\r\n");
    EXPECT_TRUE(ui_.messages[0].text.startsWith(prefix)) << ui_.messages[0].text.toStdString();
    // The prefix alone would satisfy startsWith, so the length check is what proves that some
    // reason follows it. The reason's wording is left open because it differs between databases.
    EXPECT_GT(ui_.messages[0].text.size(), prefix.size()) << "the database's reason is missing";
}

TEST_P(StartupTest, OperatorSeesHisNameAndTheProfilesTree) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\nisSaveLogFile=1\nDirectoryLocalCache=") + dir_->path() +
                  QStringLiteral("/\n"));
    // SQLite logins, like the office's server logins, ignore case; PostgreSQL roles do not.
    const QString login =
        GetParam() == db::Backend::SQLite ? QStringLiteral("OPERATOR") : QStringLiteral("operator");
    // The spelling typed here matters further down: the registry and the log are both compared
    // with login, so on SQLite they must hold the upper-case form and not the name as stored in
    // the database.
    loginAs(login, QStringLiteral("operator"));
    TMainForm main(dir_->path());
    ASSERT_TRUE(main.FormCreate({})) << (ui_.messages.empty() ? std::string()
                                                              : ui_.messages.back().text.toStdString());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(main.StatusPanels[1]->text(), QStringLiteral("Пользователь: Петрова Анна Сергеевна"));
    // The administration group is hidden, and with it "Обновить профиль", whose own right holds.
    EXPECT_EQ(TopNodes(main.TV),
              (QStringList{QStringLiteral("Виды"), QStringLiteral("Биржа"), QStringLiteral("Справочники"),
                           QStringLiteral("Клиенты и расчеты")}));
    EXPECT_EQ(
        Children(main.TV, QStringLiteral("Справочники")),
        (QStringList{QStringLiteral("Тип завершения заказа"), QStringLiteral("Улицы"),
                     QStringLiteral("Справочник телефонов"), QStringLiteral("VIP клиенты"),
                     QStringLiteral("Журнал операций"),
                     QStringLiteral("Правила изменения телефонных номеров"), QStringLiteral("Шаблоны SMS")}));
    // The profile's default action opened the operator's console.
    auto* console = qobject_cast<TFormAdminView*>(main.workFrame);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->viewType, 1);
    // Exit types open read-only by the profile's rights.
    ASSERT_TRUE(main.runAction(QStringLiteral("ZakazExitType")));
    ASSERT_NE(main.frameZakazExitType, nullptr);
    // Visible and Enabled are separate rights: the button has to be shown yet greyed out, and a
    // frame that simply hid it would fail here.
    EXPECT_TRUE(main.frameZakazExitType->action(QStringLiteral("New"))->isVisible());
    EXPECT_FALSE(main.frameZakazExitType->action(QStringLiteral("New"))->isEnabled());
    {
        // The inner block ends this reader before FormClose clears the login; a second reader is
        // then built to see the state after closing.
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        EXPECT_EQ(reg.value(QStringLiteral("AuthType")).toInt(), 0);
        EXPECT_EQ(reg.value(QStringLiteral("current_login")).toString(), login);
    }
    main.FormClose();
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    // A removed key and an empty value both read as an empty string, so either way of clearing the
    // login passes.
    EXPECT_EQ(reg.value(QStringLiteral("current_login")).toString(), QString());

    // The log went through the map library, one line per event.
    const QString log = ReadFile(dir_->path() + QStringLiteral("/dorvik.log"));
    EXPECT_EQ(log.count(QStringLiteral(" LOGIN MSSQL ") + login + QStringLiteral("\r\n")), 1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral(" Загрузка:версия БД ...\r\n")), 1);
    // Every step the progress window shows is told in Russian ("Загрузка: запуск карты ...").
    const QRegularExpression step(QStringLiteral(" Загрузка:([^\r\n]*)"));
    // Counts the matches so that the loop cannot pass by finding nothing; the check after it wants
    // at least eleven steps.
    int steps = 0;
    for (auto it = step.globalMatch(log); it.hasNext(); ++steps) {
        const QString text = it.next().captured(1);
        // Three Latin letters in a row are taken as an untranslated word, while one or two still
        // pass.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << text.toStdString();
    }
    EXPECT_GT(steps, 10);
    EXPECT_EQ(log.count(QStringLiteral(" Загрузка:запуск карты ...\r\n")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral(" TMainForm.RefreshProfile:выполнение\r\n")), 1);
    // endsWith also proves that nothing is logged after the program has reported its closing.
    EXPECT_TRUE(log.endsWith(QStringLiteral("PROGRAM CLOSED ") + login + QStringLiteral("\r\n")));
}

// The signal arrives while a dialog runs its own nested event loop inside the main one. Closing
// must unwind the dialog first and then do the same work as a normal close: clear the stored login
// and write one closing line, however many signals came.
TEST_P(StartupTest, ASigtermWhileADialogIsOpenClosesAsTheWindowDoes) {
    // A session that logs out may send its signal more than once.
    for (const int sent : {1, 2}) {
        SCOPED_TRACE(sent);
        writeProgramFiles();
        writeRegistry(QStringLiteral("AuthType=0\nisSaveLogFile=1\nDirectoryLocalCache=") + dir_->path() +
                      QStringLiteral("/\n"));
        // Both rounds share the directory, so a log left by the first round would make the second
        // find two closing lines.
        QFile::remove(dir_->path() + QStringLiteral("/dorvik.log"));
        loginAs(QStringLiteral("operator"), QStringLiteral("operator"));
        // Has to exist before the signal is sent, since the default action of SIGTERM would kill
        // the whole test process.
        StopSignal stop;
        TMainForm main(dir_->path());
        // The tests before that ended the program left their exit posted: it goes first.
        QCoreApplication::processEvents();
        bool dialogEnded = false;
        bool loggedInMeanwhile = false;
        // A zero timer fires only once an event loop runs, so this body executes inside
        // RunUntilClosed. Capturing the locals by reference works because that call blocks until
        // the program has ended. The login is sampled here to show that it was really set before
        // the close cleared it.
        QTimer::singleShot(0, &main, [&] {
            loggedInMeanwhile = !QSettings(RegistryFile(), QSettings::IniFormat)
                                     .value(QStringLiteral("current_login"))
                                     .toString()
                                     .isEmpty();
            QDialog dialog(&main);
            // Queued before exec(), which blocks: the timer then fires in the dialog's own loop,
            // with the dialog open. In the second round both signals leave from the same slot,
            // before control returns to that loop.
            QTimer::singleShot(0, [sent] {
                for (int n = 0; n < sent; ++n) ::kill(::getpid(), SIGTERM);
            });
            dialog.exec();
            // Reached only when exec() has returned, so the flag shows that the dialog was ended
            // and not just abandoned.
            dialogEnded = true;
        });
        // Keeps a lost signal from hanging the test run: after ten seconds the event loops are
        // told to exit with 7, which differs from the expected 0 and so fails the check below.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(10000);
        EXPECT_EQ(RunUntilClosed(main, {}, stop), 0) << "the signal did not end the program";
        guard.stop();
        EXPECT_TRUE(loggedInMeanwhile);
        EXPECT_TRUE(dialogEnded);
        EXPECT_TRUE(stop.arrived());
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        EXPECT_EQ(reg.value(QStringLiteral("current_login")).toString(), QString());
        const QString log = ReadFile(dir_->path() + QStringLiteral("/dorvik.log"));
        // With two signals sent the closing must still run once; a second pass would add another
        // line.
        EXPECT_EQ(log.count(QStringLiteral("PROGRAM CLOSED")), 1) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral("PROGRAM CLOSED operator\r\n")));
    }
}

TEST_P(StartupTest, NoLogWhenTheSettingIsOff) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\nisSaveLogFile=0\nDirectoryLocalCache=") + dir_->path() +
                  QStringLiteral("\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    TMainForm main(dir_->path());
    ASSERT_TRUE(main.FormCreate({}));
    // The administrator gets five groups where the operator's tree above has four.
    EXPECT_EQ(TopNodes(main.TV).size(), 5) << "with the exchange's group";
    main.FormClose();
    EXPECT_FALSE(QFile::exists(dir_->path() + QStringLiteral("/dorvik.log")));
}

TEST_P(StartupTest, TheWorkstationsLanguageIsInForceOnceTheProgramHasStarted) {
    writeProgramFiles();
    QDir().mkpath(dir_->path() + QStringLiteral("/languages"));
    QFile f(dir_->path() + QStringLiteral("/languages/en.lng"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One phrase per line: the source text, a tab, then the translation.
    f.write("Предупреждение\tWarning\n");
    // Closing flushes the buffered bytes, so the file is complete on disk before FormCreate looks
    // for it.
    f.close();
    struct Case {
        const char* registry;
        const char* warning;
    };
    // English goes first on purpose of the check: the two later rounds would still read "Warning"
    // if a start kept the language of the previous one. With ru, or with no LngMain at all, the
    // phrase must come back unchanged.
    for (const Case& c :
         {Case{"AuthType=0\nLngMain=en\n", "Warning"}, Case{"AuthType=0\nLngMain=ru\n", "Предупреждение"},
          Case{"AuthType=0\n", "Предупреждение"}}) {
        SCOPED_TRACE(c.registry);
        writeRegistry(QString::fromUtf8(c.registry));
        loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
        TMainForm main(dir_->path());
        ASSERT_TRUE(main.FormCreate({}));
        EXPECT_EQ(Language().Tr(QStringLiteral("Предупреждение")), QString::fromUtf8(c.warning));
        main.FormClose();
    }
}

// The workstation starts with login type 0 while the database says 1. The start must notice the
// difference, report it once and log in again under the server's type.
TEST_P(StartupTest, ServerLoginTypeChangeRestartsTheLogin) {
    struct Case {
        const char* fio;
        std::vector<int> dialogs;  // login dialogs after the change message
    };
    // The expected dialogs differ by user: mode 2 followed by mode 1 for the first, mode 2 alone
    // for the second. Since the whole list is compared, the initial login from the ini file must
    // not have opened a dialog.
    for (const Case& c : {Case{"Белов Андрей Николаевич", {2, 1}}, Case{"Петрова Анна Сергеевна", {2}}}) {
        SCOPED_TRACE(c.fio);
        // Local settings, recorded messages and dialog modes outlive the form. Without the reset
        // the second round would start with the type learned in the first, see no change, and
        // count the old message and dialogs.
        Local() = LocalSettings{};
        ui_.messages.clear();
        ui_.dialogModes.clear();
        admin()->exec("UPDATE PROPERTIES SET AuthType = 1");
        // No per-user key: local type 0 with the ini login.
        QFile::remove(RegistryFile());
        writeProgramFiles(QStringLiteral("admin"), QStringLiteral("admin"));
        loginAs(QStringLiteral("admin"), QStringLiteral("admin"), QString::fromUtf8(c.fio));
        dm_ = std::make_unique<TDM>();
        TMainForm main(dir_->path());
        ASSERT_TRUE(main.FormCreate({}))
            << (ui_.messages.empty() ? "" : ui_.messages.back().text.toStdString());
        EXPECT_EQ(
            ui_.count(QStringLiteral(
                "Администратором изменен тип входа пользователей на сервер.\r\nВыполните вход повторно.")),
            1);
        EXPECT_EQ(ui_.dialogModes, c.dialogs);
        // The session must belong to the person chosen in the repeated login, not to the ini login
        // that came first.
        EXPECT_EQ(Session().user.FIO, QString::fromUtf8(c.fio));
        EXPECT_EQ(DbLink().AuthType, 1);
        main.FormClose();
    }
}

TEST_P(StartupTest, EmptyVersionTableAsksAndNoEnds) {
    admin()->exec("DELETE FROM DBVER");
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    // Replaces the reply to every question with No, whatever its text and caption, so the start
    // has to stop at the version question.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    TMainForm main(dir_->path());
    EXPECT_FALSE(main.FormCreate({}));
    EXPECT_TRUE(DbLink().terminateRequested());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].text.contains(
        QStringLiteral("(Версия БД неизвестно)\r\nПродолжить запуск программы?")))
        << ui_.messages[0].text.toStdString();
}

// ---- the data module on its own ----

class DataModuleTest : public DesktopTest {
  protected:
    // Uses one number for both arguments of the fixture's method. This declaration hides the base
    // method of the same name, hence the qualified call; without it the name would resolve to this
    // one-argument version and not compile.
    void connectAs(int profile) { DesktopTest::connectAs(profile, profile); }
};

TEST_P(DataModuleTest, RightsAreReadFromMemoryAndFailClosed) {
    connectAs(2);
    // The same pair is expected to be true in the first case below, so the refusal here comes from
    // the rights not being loaded, not from the profile.
    EXPECT_FALSE(Session().CheckRight(QStringLiteral("ZET_New"), QStringLiteral("Visible")))
        << "nothing loaded yet";
    // Both extra rows have to be inserted before LoadUserRights, because the checks read the
    // loaded copy and not the table.
    admin()->exec(
        "INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'NullRight', 'Visible', "
        "NULL)");
    admin()->exec(
        "INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) VALUES (2, 'Заказы', 'Visible', 1)");
    Session().LoadUserRights();
    struct Case {
        const char* element;
        const char* parameter;
        bool expected;
    };
    // Latin names match in any case, so zet_new finds ZET_New, but Cyrillic ones must match
    // exactly: Заказы is granted and ЗАКАЗЫ is not. A NULL value and an unknown element both count
    // as a refusal.
    const Case cases[] = {
        {"ZET_New", "Visible", true},    {"zet_new", "visible", true},    {"ZET_NEW", "VISIBLE", true},
        {"ZET_New", "Enabled", false},   {"Streets", "Enabled", true},    {"Users", "Visible", false},
        {"NullRight", "Visible", false}, {"Заказы", "Visible", true},     {"ЗАКАЗЫ", "Visible", false},
        {"NoSuchKey", "Visible", false}, {"NoSuchKey", "Enabled", false},
    };
    db::Recordset& rows = Refs().ref("ProfileUser");
    // Puts the shared recordset on a known row. CheckRight must leave it there, because other code
    // may be reading the same current row; the key is compared after every check.
    rows.setPosition(3);
    const db::Value before = rows["UniKey"];
    for (const Case& c : cases) {
        EXPECT_EQ(Session().CheckRight(QString::fromUtf8(c.element), QString::fromUtf8(c.parameter)),
                  c.expected)
            << c.element << " " << c.parameter;
        EXPECT_EQ(rows["UniKey"], before) << "the current row moved";
    }
}

TEST_P(DataModuleTest, SettingsRowOfNullsLoadsByTheNullRules) {
    auto c = admin();
    // The column names are taken from the result itself, so a column added to the table later is
    // set to NULL here without editing the test.
    db::Recordset cols = c->query("SELECT * FROM PROPERTIES");
    std::string sql = "UPDATE PROPERTIES SET ";
    bool first = true;
    for (const std::string& col : cols.columns()) {
        // The row's key keeps its value; every other column is cleared.
        if (db::SameName(col, "UniKey"))
            continue;
        // The separator goes before each column but the first: columns A and B give "SET A = NULL,
        // B = NULL". There is no WHERE, so the update reaches every row.
        sql += (first ? "" : ", ") + col + " = NULL";
        first = false;
    }
    c->exec(sql);
    connectAs(1);
    // Seeds values that differ from the expected ones. Otherwise a load that skipped NULL columns
    // would pass on the defaults already in memory.
    Server().AuthType = 5;
    Server().LngMain = "xx";
    Server().JSendAudioTimeToClientPattern = db::Value(3);
    ASSERT_TRUE(Refs().LoadServerProperties());
    const ServerSettings& s = Server();
    EXPECT_EQ(s.AuthType, 0);
    EXPECT_EQ(s.NumPhoneDigits, 0);
    EXPECT_FALSE(s.IsSingleCity);
    EXPECT_EQ(s.LngMain, "");
    EXPECT_EQ(s.CardLimitMin.units, 0);
    EXPECT_EQ(s.SMS_TimePriorityFrom, db::DateTime{});
    // Fields held as db::Value keep the NULL itself, while the plain numbers, flags and texts
    // around them fall back to 0, false and an empty string.
    EXPECT_TRUE(s.JSendAudioTimeToClientPattern.isNull());
    EXPECT_TRUE(s.ZembaAutoSendOrderState.isNull());
    EXPECT_EQ(s.JWaitNewSend, 0);
    EXPECT_FALSE(s.JGPSSaveToBD);
    EXPECT_EQ(s.NationalCurrencyStr, "");
    EXPECT_EQ(s.GlobalRegionName, "");
}

TEST_P(DataModuleTest, SettingsComeFromTheLastRowAndTheTextsFromTheFirst) {
    auto c = admin();
    // The new row disagrees with the first one on purpose: its region is Область and its currency
    // is NULL. That makes it visible which row each setting was taken from.
    c->exec(
        "INSERT INTO PROPERTIES (AuthType, NumPhoneDigits, GlobalRegionName, NationalCurrency) VALUES (2, "
        "10, 'Область', NULL)");
    connectAs(1);
    Refs().LoadServerProperties();
    EXPECT_EQ(Server().AuthType, 2);
    EXPECT_EQ(Server().NumPhoneDigits, 10);
    // These two texts still come from the first row, although the numbers above come from the row
    // just added.
    EXPECT_EQ(Server().GlobalRegionName, "Город");
    EXPECT_EQ(Server().NationalCurrencyStr, "руб.");
}

// ---- the list-frame base on the exit types ----

TEST_P(DataModuleTest, ListFrameKeepsTheRowSortsInThreeStepsAndShowsARefusal) {
    connectAs(1);
    Session().LoadUserRights();
    TFrameZakazExitType frame;
    // The first argument is the key of the row to start on, as the next check shows.
    frame.InitFrame(3, false);
    EXPECT_EQ(frame.currentKey(), 3);
    EXPECT_TRUE(frame.action(QStringLiteral("New"))->isEnabled());
    // Pos 0 puts the new row at the top, so the refresh shifts the others down. The frame must
    // find its row again by key; keeping the row number would land on a different record.
    admin()->exec("INSERT INTO ZakazExit (ZakazExitName, isError, Pos) VALUES ('Авария', 1, 0)");
    ASSERT_TRUE(frame.Refresh());
    EXPECT_EQ(frame.model->rowCount(), 5);
    EXPECT_EQ(frame.currentKey(), 3) << "the refresh lost the row";

    // Looks up row 0 anew at each call, since every sort reloads the order. Column 1 holds the
    // name and is also the column clicked below.
    auto firstName = [&] { return frame.model->data(frame.model->index(0, 1), Qt::DisplayRole).toString(); };
    EXPECT_EQ(firstName(), QStringLiteral("Авария")) << "position order";
    frame.titleClicked(1);
    EXPECT_TRUE(frame.selectOrder().endsWith(QStringLiteral(" ORDER BY ZakazExitName ASC")));
    // Авария leads both by position and by ascending name, so this check alone cannot tell the two
    // orders apart; the ORDER BY check above it does.
    EXPECT_EQ(firstName(), QStringLiteral("Авария"));
    frame.titleClicked(1);
    EXPECT_TRUE(frame.selectOrder().endsWith(QStringLiteral(" ORDER BY ZakazExitName DESC")));
    EXPECT_EQ(firstName(), QStringLiteral("Отказ клиента"));
    frame.titleClicked(1);
    // The third click drops the column sort and returns to the default order by position, then
    // name.
    EXPECT_EQ(frame.selectOrder(), QStringLiteral(" ORDER BY Pos,ZakazExitName"));
    EXPECT_EQ(frame.currentKey(), 3);

    // The server's default exit type is refused with the procedure's reason; the row stays.
    frame.locate(1);
    ASSERT_FALSE(frame.deleteCurrent());
    // One entry is the confirmation question and the other the refusal. Nothing earlier in this
    // test may have shown a message, or the indexes below would be off.
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("ДОРВИК: виды завершения заказов"));
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Вы действительно хотите удалить ? "));
    EXPECT_EQ(ui_.messages[1].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(ui_.messages[1].text.contains(QStringLiteral("по умолчанию")));
    EXPECT_EQ(frame.model->rowCount(), 5);
    EXPECT_EQ(frame.currentKey(), 1);

    frame.locate(4);
    EXPECT_TRUE(frame.deleteCurrent());
    EXPECT_EQ(frame.model->rowCount(), 4);
    // Asked through the administrator's own connection, so the row is known to be gone from the
    // table and not just from the frame's model.
    EXPECT_TRUE(admin()->query("SELECT UniKey FROM ZakazExit WHERE UniKey = 4").empty());
}

TEST_P(DataModuleTest, ReferenceDataLoadKeepsTheVersionAndEveryList) {
    connectAs(1);
    // Empties the version table before the load, which must then succeed with the placeholder text
    // instead of failing.
    admin()->exec("DELETE FROM DBVER");
    ASSERT_TRUE(Refs().LoadReferenceData());
    EXPECT_EQ(Refs().DBVERText, "неизвестно");
    EXPECT_EQ(Refs().ProductVersion, "");
    for (const char* name : {"Zone", "ZoneRect", "ZoneRange", "Region", "QZakazExitType", "GeoRegions",
                             "ZAKAZ_TYPE", "P_Rates", "Streets", "Streets2", "OrderSrc", "LPSrc",
                             "LPSrcRateLink", "LPSrcGeoLink", "QPhoneTypes", "QLng", "Profiles"})
        EXPECT_FALSE(Refs().ref(name).empty()) << name;
    // ZakazPlace only has to be open; unlike the lists above it may have no rows.
    EXPECT_TRUE(Refs().refOpen("ZakazPlace"));
    // connectAs(1) passes 1 as both arguments, and the row with key 1 must carry a login time by
    // the end of the load.
    EXPECT_FALSE(admin()->query("SELECT LastLogin FROM Users WHERE UniKey = 1")["LastLogin"].isNull());
}

// Every test of the suite runs once per backend from AllBackends, with the backend's name as the
// suffix of the test name. GetParam in the tests returns that backend.
INSTANTIATE_TEST_SUITE_P(Backends, StartupTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });
INSTANTIATE_TEST_SUITE_P(Backends, DataModuleTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
