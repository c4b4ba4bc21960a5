/*
 * Builds a throw-away installation of the utility for a test and takes it down again. SetUp
 * prepares the database, the temporary folder and the settings folder and puts the administrator
 * in as UI service; startWith then writes the program files, runs the test's inserts and opens the
 * window, in that order. The map library and the stub map service behind it are created on first
 * use and shared by the whole run, so SetUp and TearDown both clear the answers held in gAnswers.
 * TearDown destroys the window before it withdraws the UI service.
 */
#include "addrtool/tests/addrtool_fixture.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "desktop/core/settings/local_settings.h"

namespace addrtool::test {

namespace {

// Held both while a handler is swapped and while it runs, so once SetMapAnswers returns the old
// handler is no longer executing. The mutex is not recursive: a handler must not call
// SetMapAnswers itself.
std::mutex gAnswersLock;
dorvik::test::StubHttpServer::Handler gAnswers;

// Removed when the tests end; the loaded library does not need its file any more then.
struct LibraryFolder {
    std::string path;
    ~LibraryFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor could not
        // let out.
        std::filesystem::remove_all(path, ignored);
    }
};

// One copy of the map library for the whole run, its settings file beside it pointing at
// the map service; each program folder links to it (a loaded library stays loaded, so
// its settings must not move).
const std::string& SharedLibraryFolder() {
    static const LibraryFolder folder = [] {
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("addrtool_maplib_" + std::to_string(::getpid())))
                .string();
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(CARTOGRAPH_LIBRARY_PATH, dir + "/" + kMapLibraryFile,
                                   std::filesystem::copy_options::overwrite_existing);
        // Calling MapService() in here finishes the server's construction before this folder's, so
        // at exit the folder is destroyed first and the server after it.
        const std::string base = MapService().BaseUrl();
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before the library can be linked to.
        std::ofstream(dir + "/k_cartograph.ini")
            << "[Services]\nNominatimURL=" << base << "\nOsrmURL=" << base << "\nGoogleGeocodingURL=" << base
            << "\nGoogleDirectionsURL=" << base << "\nConnectTimeoutMs=2000\nTimeoutMs=2000\n";
        return LibraryFolder{dir};
    }();
    return folder.path;
}

}  // namespace

dorvik::test::StubHttpServer& MapService() {
    static dorvik::test::StubHttpServer server([](const std::string& target) {
        std::lock_guard<std::mutex> lock(gAnswersLock);
        return gAnswers ? gAnswers(target) : dorvik::test::StubReply{404, "", false};
    });
    return server;
}

void SetMapAnswers(dorvik::test::StubHttpServer::Handler handler) {
    std::lock_guard<std::mutex> lock(gAnswersLock);
    gAnswers = std::move(handler);
}

// Records the text whatever the buttons are, but the test's answer counts for YesNo boxes alone;
// other boxes get AnswerOk.
int Administrator::message(QWidget*, const QString&, const QString& text, Icon, Buttons buttons) {
    messages.push_back(text);
    return buttons == YesNo ? answer : AnswerOk;
}

int Administrator::exec(QDialog& d) {
    dialogs.push_back(d.windowTitle());
    return dialog ? dialog(d) : int(QDialog::Rejected);
}

void Administrator::processEvents() {
    if (onEvents)
        onEvents();
}

bool Administrator::saw(const QString& part) const {
    for (const QString& m : messages) {
        if (m.contains(part))
            return true;
    }
    return false;
}

void AddrToolTest::SetUp() {
    DORVIK_REQUIRE_BACKEND(GetParam());
    database_ = std::make_unique<dorvik::test::TestDatabase>(GetParam(), true, false);
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    dorvik::desktop::SetRegistryFolder(dir_->path() + QStringLiteral("/config"));
    dorvik::desktop::SetUiService(&admin_);
    SetMapAnswers(nullptr);
}

void AddrToolTest::TearDown() {
    // The window goes first, while the UI service and the database it was opened with still exist.
    window_.reset();
    dorvik::desktop::SetUiService(nullptr);
    SetMapAnswers(nullptr);
}

QString AddrToolTest::dbUser() const {
    const auto& d = database_->def();
    return d.user.empty() ? QStringLiteral("admin") : QString::fromStdString(d.user);
}

QString AddrToolTest::dbPassword() const {
    const auto& d = database_->def();
    return d.password.empty() ? QStringLiteral("secret") : QString::fromStdString(d.password);
}

void AddrToolTest::writeUdl() {
    QFile udl(dir_->path() + QStringLiteral("/dorvik.udl"));
    ASSERT_TRUE(udl.open(QIODevice::WriteOnly));
    udl.write("[oledb]\r\n" + QByteArray::fromStdString(database_->def().text()) + "\r\n");
}

void AddrToolTest::writeProgramFiles(const QString& iniUser, const QString& iniPassword, bool library) {
    writeUdl();
    // Tests for null, not for empty: an empty but non-null name still writes an ini file.
    if (!iniUser.isNull()) {
        QFile ini(dir_->path() + QStringLiteral("/dorvik.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[PATH]\ndbUserName=" + iniUser + "\ndbPassword=" + iniPassword + "\n").toUtf8());
    }
    if (library) {
        // create_symlink throws when the link is there already, so a program folder can be given
        // the library once.
        std::filesystem::create_symlink(SharedLibraryFolder() + "/" + kMapLibraryFile,
                                        dir_->path().toStdString() + "/" + kMapLibraryFile);
    }
}

void AddrToolTest::startWith(const std::function<void(dorvik::db::Connection&)>& rows) {
    writeProgramFiles(dbUser(), dbPassword());
    rows(*db());
    openWindow();
}

void AddrToolTest::openWindow() {
    window_ = std::make_unique<MainWindow>(dir_->path());
}

std::unique_ptr<dorvik::db::Connection> AddrToolTest::db() {
    return database_->connect();
}

std::vector<QString> AddrToolTest::log(QListWidget* list) const {
    std::vector<QString> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text());
    return out;
}

long long AddrToolTest::scalar(const std::string& sql, const std::vector<dorvik::db::Value>& params) {
    auto c = db();
    dorvik::db::Recordset rs = c->query(sql, params);
    // No row gives 0, the same as a stored zero; a test that must tell them apart needs a COUNT.
    return rs.empty() ? 0 : rs.row(0).at(0).asInt();
}

}  // namespace addrtool::test
