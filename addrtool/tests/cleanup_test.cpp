// The "Удаление файлов" tab: old photos and call recordings deleted from disk and database.
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <filesystem>
#include <fstream>

#include "addrtool/tests/addrtool_fixture.h"
#include "database/testsupport/sqlite_peer.h"
#include "desktop/core/settings/local_settings.h"

namespace addrtool::test {
namespace {

namespace fs = std::filesystem;
using dorvik::db::Value;

// Builds a small photo depot where each row stands for a different outcome of the clean-up, then
// opens the window on it. The base SetUp may skip or fail, and returning from it does not stop
// this one, hence the check before anything touches dir_.
class CleanupTest : public AddrToolTest {
  protected:
    void SetUp() override {
        AddrToolTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The photo folder sits one level below depot, so that "../x" from it names depot/x, a
        // file that really exists. Row 4 is therefore turned down for its place and not because
        // nothing is there.
        data_ = dir_->path().toStdString() + "/depot/data";
        for (const char* f :
             {"/2024/05/03/1.jpg", "/2024/05/02/2.jpg", "/2024/05/04/5.jpg", "/2024/05/05/6.jpg"}) {
            // Files 1, 2, 5 and 6 exist on disk; row 3 names a file in 2024/05/04 that is not
            // created, which gives the "file not found" case.
            fs::create_directories(fs::path(data_ + f).parent_path());
            std::ofstream(data_ + f) << "jpeg";
        }
        std::ofstream(dir_->path().toStdString() + "/depot/x") << "not a photo";
        startWith([](dorvik::db::Connection& c) {
            const struct {
                int key;
                const char* date;
                const char* path;
            } photos[] = {
                {1, "2024-05-03 00:00:00", "2024/05/03/1.jpg"},       // deleted, its folder goes with it
                {2, "2024-05-03 00:00:00", "2024/05/02/2.jpg"},       // a car's picture: kept
                {3, "2024-05-04 00:00:00", "\\2024\\05\\04\\3.jpg"},  // its file is gone already
                {4, "2024-05-04 00:00:00", "../x"},                   // names a file outside the folder
                {5, "2024-05-04 00:00:00", "2024/05/04/5.jpg"},       // deleted, its folder stays
                {6, "2024-05-05 09:30:00", "2024/05/05/6.jpg"},       // after the last day's midnight
            };
            // Photo 2 is dated inside the period the test uses although its folder is 05/02, so
            // the link to a car inserted below is what keeps it from being selected.
            for (const auto& p : photos)
                c.exec(
                    "INSERT INTO DriversPhoto (UniKeyPhoto, Driver, CreateDatePhoto, Path) VALUES (?, 1, ?, "
                    "?)",
                    {Value(p.key), Value(*dorvik::db::DateTime::Parse(p.date)), Value(p.path)});
            c.exec("INSERT INTO DriverPhotoCarLink (DriverPhotoKey, Car) VALUES (2, 7)");
        });
        // No row names this file. It keeps 2024/05/04 from becoming empty when 5.jpg goes, so that
        // folder has to stay while 2024/05/03 is removed.
        std::ofstream(data_ + "/2024/05/04/other.jpg") << "kept";
    }
    // Returns the keys left in the table in ascending order, so that a comparison shows exactly
    // which rows a run removed.
    std::vector<long long> photoKeys() {
        auto c = db();
        std::vector<long long> out;
        for (auto rs = c->query("SELECT UniKeyPhoto FROM DriversPhoto ORDER BY UniKeyPhoto"); !rs.eof();
             rs.next())
            out.push_back(rs["UniKeyPhoto"].asInt());
        return out;
    }
    std::string data_;
};

// The window opens with a period that ends the day before it begins. Pressing start without
// touching the dates therefore selects nothing, and the six rows stay.
TEST_P(CleanupTest, TheStartDatesSelectNothing) {
    EXPECT_EQ(window_->DateFrom->date(), QDate::currentDate());
    EXPECT_EQ(window_->DateTo->date(), QDate::currentDate().addDays(-1));
    window_->ButtonFilesStartClick();
    EXPECT_EQ(log(window_->FilesLog), (std::vector<QString>{QStringLiteral("Выполнение выборки файлов..."),
                                                            QStringLiteral("Выбрано файлов 0")}));
    EXPECT_EQ(photoKeys().size(), 6u);
}

TEST_P(CleanupTest, PhotosOfThePeriodGoWithTheirRowsAndEmptiedFolders) {
    window_->DateFrom->setDate(QDate(2024, 5, 3));
    window_->DateTo->setDate(QDate(2024, 5, 5));
    window_->FilesFolder->setText(QString::fromStdString(data_));  // no trailing slash
    window_->ButtonFilesStartClick();
    const QString folder = QString::fromStdString(data_ + "/");
    // Four rows are selected: 1, 3, 4 and 5. Row 2 is left out for its car and row 6 because 09:30
    // on 5 May lies after the midnight that closes the period. Two of the four are deleted, hence
    // "2 из 4". The backslashes and the leading separator of row 3 come out as plain slashes under
    // the folder, and the text about the removed folder is on the same log line as its photo.
    EXPECT_EQ(log(window_->FilesLog),
              (std::vector<QString>{
                  QStringLiteral("Выполнение выборки файлов..."),
                  QStringLiteral("+ ") + folder + QStringLiteral("2024/05/03/1.jpg key=1 deleted+ ") +
                      folder + QStringLiteral("2024/05/03 delete dir success"),
                  QStringLiteral("- ") + folder + QStringLiteral("2024/05/04/3.jpg key=3 file not found"),
                  QStringLiteral("- ") + folder + QStringLiteral("../x key=4 outside the folder"),
                  QStringLiteral("+ ") + folder + QStringLiteral("2024/05/04/5.jpg key=5 deleted"),
                  QStringLiteral("Удалено файлов 2 из 4"),
              }));
    // Rows go together with their files: 1 and 5 are gone, while 3, whose file was not found, and
    // 4, outside the folder, keep their rows.
    EXPECT_EQ(photoKeys(), (std::vector<long long>{2, 3, 4, 6}));
    // The car's picture, its folder, the file outside and the later day's photo are kept.
    EXPECT_FALSE(fs::exists(data_ + "/2024/05/03/1.jpg"));
    EXPECT_TRUE(fs::exists(data_ + "/2024/05/02/2.jpg"));
    EXPECT_FALSE(fs::exists(data_ + "/2024/05/03"));
    // Removal of emptied folders stops at the first one that still holds something: 2024/05 has
    // other days in it.
    EXPECT_TRUE(fs::exists(data_ + "/2024/05"));
    EXPECT_TRUE(fs::exists(dir_->path().toStdString() + "/depot/x"));
    EXPECT_TRUE(fs::exists(data_ + "/2024/05/04/other.jpg"));
    EXPECT_TRUE(fs::exists(data_ + "/2024/05/05/6.jpg"));
    EXPECT_TRUE(window_->ButtonFilesStart->isEnabled());
    EXPECT_FALSE(window_->ButtonFilesStop->isEnabled());
}

// The window is already open when the setting is written, so the folder has to be read when the
// recordings are chosen and not at start-up.
TEST_P(CleanupTest, RecordingsUseTheFolderOfThePerUserSettings) {
    const std::string rec = dir_->path().toStdString() + "/rec";
    fs::create_directories(rec + "/2024-05-03");
    std::ofstream(rec + "/2024-05-03/call.wav") << "RIFF";
    QDir().mkpath(dir_->path() + QStringLiteral("/config/Kelvor"));
    {
        // The block ends the life of the QSettings object, whose destructor writes the value to
        // the file, before the window looks for it.
        QSettings reg(dorvik::desktop::RegistryFile(), QSettings::IniFormat);
        reg.setValue(QStringLiteral("AudioFileDirectoryPhoneHistory"), QString::fromStdString(rec));
    }
    {
        auto c = db();
        c->exec("INSERT INTO PhoneHistory (DateOfCall, FileName) VALUES (?, ?)",
                {Value(*dorvik::db::DateTime::Parse("2024-05-03 00:00:00")), Value("2024-05-03/call.wav")});
        // A call without a recording, on the same day as the other one. It must be neither counted
        // nor deleted.
        c->exec("INSERT INTO PhoneHistory (DateOfCall, FileName) VALUES (?, NULL)",
                {Value(*dorvik::db::DateTime::Parse("2024-05-03 00:00:00"))});
    }
    window_->KindRecordings->setChecked(true);
    EXPECT_EQ(window_->FilesFolder->text().toStdString(), rec);
    window_->DateFrom->setDate(QDate(2024, 5, 3));
    window_->DateTo->setDate(QDate(2024, 5, 3));
    window_->ButtonFilesStartClick();
    // One of one: the call with a NULL file name is not part of the selection although its date
    // fits.
    EXPECT_EQ(log(window_->FilesLog).back(), QStringLiteral("Удалено файлов 1 из 1"));
    EXPECT_FALSE(fs::exists(rec + "/2024-05-03"));
    // The two counts together show that the row left over is the one without a recording: one row
    // has a NULL name and the table holds one row in all.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PhoneHistory WHERE FileName IS NULL"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PhoneHistory"), 1);

    // Going back to the photos replaces the recordings' path with the photo folder's own default.
    window_->KindPhotos->setChecked(true);
    EXPECT_EQ(window_->FilesFolder->text(), QStringLiteral("./k_depot/data/"));
}

TEST_P(CleanupTest, TheDatabasesOwnFilesAreNeverDeleted) {
    // The folder of files may be the one that holds the embedded database: rows naming its
    // files must not delete the journal under the programs that use it.
    if (GetParam() != dorvik::db::Backend::SQLite)
        GTEST_SKIP() << "a server keeps its own files";
    ASSERT_FALSE(dorvik::test::kSqlitePeer);
    const std::string path = database_->def().sqlitePath();
    const std::string folder = fs::path(path).parent_path().string();
    const std::string name = fs::path(path).filename().string();
    // An ordinary photo beside the database files shows that the run still deletes what it may in
    // this folder and does not simply give up on it.
    std::ofstream(folder + "/7.jpg") << "jpeg";
    {
        auto c = db();
        int key = 10;
        // The braced list is evaluated from left to right, so the keys follow the files: 10 for
        // the database, 11 for -wal, 12 for -shm and 13 for 7.jpg.
        for (const std::string& f : {name, name + "-wal", name + "-shm", std::string("7.jpg")})
            c->exec(
                "INSERT INTO DriversPhoto (UniKeyPhoto, Driver, CreateDatePhoto, Path) VALUES (?, 1, ?, ?)",
                {Value(key++), Value(*dorvik::db::DateTime::Parse("2024-06-01 00:00:00")), Value(f)});
    }
    window_->DateFrom->setDate(QDate(2024, 6, 1));
    window_->DateTo->setDate(QDate(2024, 6, 1));
    window_->FilesFolder->setText(QString::fromStdString(folder));
    // The classifier's folder looked into on the same folder finds no classifier there.
    window_->KladrPath->setText(QString::fromStdString(folder));
    window_->OpenClassifier();
    window_->ButtonFilesStart->click();
    const QString shown = QString::fromStdString(folder + "/");
    EXPECT_EQ(log(window_->FilesLog),
              (std::vector<QString>{
                  QStringLiteral("Выполнение выборки файлов..."),
                  QStringLiteral("- ") + shown + QString::fromStdString(name) +
                      QStringLiteral(" key=10 file delete error"),
                  QStringLiteral("- ") + shown + QString::fromStdString(name) +
                      QStringLiteral("-wal key=11 file delete error"),
                  QStringLiteral("- ") + shown + QString::fromStdString(name) +
                      QStringLiteral("-shm key=12 file delete error"),
                  QStringLiteral("+ ") + shown + QStringLiteral("7.jpg key=13 deleted"),
                  QStringLiteral("Удалено файлов 4 из 4"),
              }));
    // SQLite normally removes -wal and -shm when the last connection closes, so finding them here
    // also depends on a connection still being open.
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_TRUE(fs::exists(path + suffix)) << suffix;
    // Checked from outside: the utility holds its locks, nothing was deleted under it, and
    // another program sees its write (the deleted photo's row) and it sees the other's.
    EXPECT_GT(dorvik::test::LocksHeld(path), 0);
    EXPECT_GT(dorvik::test::LocksHeld(path + "-shm"), 0);
    EXPECT_TRUE(dorvik::test::DeletedUnderUs(folder).empty());
    // The count runs before the DELETE in the same call: rows 10, 11 and 12 are left after 13 went
    // with its photo, which gives 3. The peer then takes row 10 away.
    EXPECT_EQ(dorvik::test::SqlitePeer(path,
                                       "SELECT COUNT(*) FROM DriversPhoto WHERE UniKeyPhoto >= 10;"
                                       "DELETE FROM DriversPhoto WHERE UniKeyPhoto = 10;"),
              "3\n");
    // Rows 11 and 12 are what remains after the peer's delete, so a selection of two proves that
    // the utility sees the other program's write.
    window_->ButtonFilesStart->click();
    EXPECT_EQ(log(window_->FilesLog).back(), QStringLiteral("Удалено файлов 2 из 2"));
}

// Runs the tests above once for each backend. GoogleTest requires the generated name to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, CleanupTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace addrtool::test
