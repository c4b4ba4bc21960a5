// Start-up, login and the map library test tab.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <fstream>

#include "addrtool/tests/addrtool_fixture.h"
#include "platform/db/backends.h"

namespace addrtool::test {

namespace {

using dorvik::test::StubReply;

// Drives the real main window through start-up, login and the library test tab, once for each
// database backend. A test first writes the program's files into a temporary folder, then opens
// the window, then presses buttons or connects; the order matters because the window reads its
// surroundings as it opens. Dialogs and messages go to a recorder in the fixture, which answers a
// dialog with the function the test supplies. Results are read back from that recorder, the job
// logs and the status bar.
class ShellTest : public AddrToolTest {};

// Logs in from the dialog with the given name and password.
std::function<int(QDialog&)> TypeLogin(const QString& name, const QString& password) {
    // Name and password are captured by value because the function runs later, when a dialog opens
    // and the arguments of TypeLogin are gone.
    return [=](QDialog& d) {
        auto* login = qobject_cast<LoginDialog*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        login->Username->setText(name);
        login->pwd->setText(password);
        // Goes through the dialog's own OK handler so that its checks run; the result is Accepted
        // only if the handler accepted the input.
        login->OKClick();
        return login->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

TEST_P(ShellTest, CredentialsOfTheIniFileLogInWithoutTheDialog) {
    writeProgramFiles(dbUser(), dbPassword());
    openWindow();
    window_->ConnectDatabase();
    EXPECT_TRUE(window_->connected());
    EXPECT_TRUE(admin_.dialogs.empty());
}

TEST_P(ShellTest, AnEmptyPasswordInTheIniFileAsksForTheLogin) {
    writeProgramFiles(dbUser(), QString());
    openWindow();
    QString shownName;
    // The name is read before TypeLogin overwrites the field, so it shows what the dialog was
    // filled with from the ini file.
    admin_.dialog = [&](QDialog& d) {
        shownName = qobject_cast<LoginDialog*>(&d)->Username->text();
        return TypeLogin(dbUser(), dbPassword())(d);
    };
    window_->ConnectDatabase();
    EXPECT_TRUE(window_->connected());
    // ASSERT rather than EXPECT, since the next line indexes the list and must not run on an empty
    // one.
    ASSERT_EQ(admin_.dialogs.size(), 1u);
    EXPECT_EQ(admin_.dialogs[0], QStringLiteral("Kelvor"));
    EXPECT_EQ(shownName, dbUser());
}

TEST_P(ShellTest, TheLoginDialogRefusesAnEmptyName) {
    writeProgramFiles(QString(), QString());
    openWindow();
    admin_.dialog = TypeLogin(QString(), QStringLiteral("x"));
    // Starting a job connects on demand. The refused login ends the job, and its log holds that
    // one line and nothing else.
    window_->ButtonRectStartClick();
    EXPECT_TRUE(admin_.saw(QStringLiteral("Не введено имя пользователя! ")));
    EXPECT_FALSE(window_->connected());
    EXPECT_EQ(log(window_->RectLog), std::vector<QString>{QStringLiteral("Нет подключения к БД DORVIK")});
}

TEST_P(ShellTest, WithoutTheDataLinkFileNoJobGetsAConnection) {
    writeProgramFiles(dbUser(), dbPassword());
    // Removed before the window opens, so the first job already finds no data link file.
    QFile::remove(dir_->path() + QStringLiteral("/dorvik.udl"));
    openWindow();
    window_->ButtonFilesStartClick();
    EXPECT_TRUE(admin_.saw(QStringLiteral("Ошибка: Не найден файл: dorvik.udl")));
    EXPECT_EQ(log(window_->FilesLog), std::vector<QString>{QStringLiteral("Нет подключения к БД DORVIK")});
    // The next job asks again and finds the file.
    writeUdl();
    window_->ButtonFilesStartClick();
    EXPECT_TRUE(window_->connected());
}

TEST_P(ShellTest, AWrongPasswordIsAskedForAgainByTheNextJob) {
    // The SQLite run gets its login set here, in the database itself; the block lets go of the
    // handle before the window opens.
    if (GetParam() == dorvik::db::Backend::SQLite) {
        auto c = db();
        dorvik::db::SqliteSetLogin(*c, "admin", "secret");
    }
    writeProgramFiles(dbUser(), QStringLiteral("wrong"));
    openWindow();
    window_->ConnectDatabase();
    EXPECT_FALSE(window_->connected());
    EXPECT_TRUE(admin_.saw(QStringLiteral("Ошибка: Невозможно войти в систему.\r\n")));
    admin_.dialog = TypeLogin(dbUser(), dbPassword());
    window_->ConnectDatabase();
    EXPECT_TRUE(window_->connected());
    // One dialog over both attempts: the right password comes only from the dialog, so the second
    // attempt opened it and the first used the ini file without asking.
    EXPECT_EQ(admin_.dialogs.size(), 1u);
}

TEST_P(ShellTest, TheSampleRequestGetsTheMapServiceAnswer) {
    // The target is compared by its beginning, since the query string follows the path. Any other
    // path gets a 404.
    SetMapAnswers([](const std::string& target) {
        if (target.find("/maps/api/geocode/json") == 0)
            return StubReply{
                200, R"({"results":[{"geometry":{"location":{"lat":55.75,"lng":37.61}}}],"status":"OK"})"};
        if (target.find("/maps/api/directions/json") == 0)
            return StubReply{
                200, R"({"routes":[{"legs":[{"duration":{"value":600},"distance":{"value":7000}}]}]})"};
        return StubReply{404, ""};
    });
    writeProgramFiles(dbUser(), dbPassword());
    openWindow();
    EXPECT_TRUE(admin_.messages.empty());
    window_->ButtonTestDll->click();
    // The distance of 7000 comes back as 7.000000, divided by a thousand, while the duration of
    // 600 keeps its value. The request is the one the window already holds, as the test types
    // none.
    EXPECT_EQ(window_->MemoTestDllRes->toPlainText(),
              QStringLiteral(R"({"CMD":"GETPRICE","RES":"0","LENGTH":"7.000000","TIME":"600.000000"})"));
    EXPECT_EQ(window_->statusText(), QString());

    // A request the library refuses leaves the answers as they are.
    window_->MemoTestDll->setPlainText(QStringLiteral("not json"));
    window_->ButtonTestDll->click();
    EXPECT_EQ(window_->statusText(), QStringLiteral("Ошибка выполнения запроса"));
    // No line break means that the refused request added no second line to the answer.
    EXPECT_EQ(window_->MemoTestDllRes->toPlainText().count('\n'), 0);
    window_->ButtonTestDllClear->click();
    EXPECT_TRUE(window_->MemoTestDllRes->toPlainText().isEmpty());
}

// A library that cannot serve: its message at start, and the test button does nothing.
TEST_P(ShellTest, AMissingOrBrokenLibraryIsReportedAndTheTestTabDoesNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> place;
        QString message;
    };
    // Three stages at which loading can fail: no file at all, a file the loader rejects, and a
    // genuine shared library that lacks the expected function.
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, QStringLiteral("File not found: libk_cartograph.so")},
        {"not a library", [](const std::string& p) { std::ofstream(p) << "text"; },
         QStringLiteral("Cannt load DLL libk_cartograph.so ")},
        {"no export", [](const std::string& p) { std::filesystem::copy_file(SHAPELIB_PATH, p); },
         QStringLiteral("Function not found K_PROCESS_DATA ")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new folder for each case, because copy_file fails when its target exists and the first
        // case needs the library to be absent.
        dir_ = std::make_unique<QTemporaryDir>();
        // The recorder outlives the loop pass, so old messages would break the count of one below.
        admin_.messages.clear();
        writeProgramFiles(dbUser(), dbPassword(), false);
        // The file must be in place before openWindow, which is when the library is loaded and the
        // message appears.
        k.place(dir_->path().toStdString() + "/libk_cartograph.so");
        openWindow();
        ASSERT_EQ(admin_.messages.size(), 1u);
        // Only the beginning is compared, leaving room for further text after it.
        EXPECT_TRUE(admin_.messages[0].startsWith(k.message)) << admin_.messages[0].toStdString();
        window_->ButtonTestDll->click();
        EXPECT_TRUE(window_->MemoTestDllRes->toPlainText().isEmpty());
        EXPECT_EQ(window_->statusText(), QString());
    }
}

// Runs each ShellTest once per available backend and puts the backend's name into the test name,
// so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ShellTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace addrtool::test
