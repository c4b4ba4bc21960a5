// The program's file dialogs shown on the folder that holds the embedded database leave
// SQLite's locks alone: a dialog that guessed file types from their contents would open and
// close the database's files, and closing any descriptor of them drops the process's locks.
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "database/testsupport/sqlite_peer.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/geography/export_data.h"
#include "desktop/telephony/audio/audio_library.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

using dorvik::test::DeletedUnderUs;
using dorvik::test::FileInode;
using dorvik::test::LocksHeld;
using dorvik::test::SqlitePeer;

// Keeps the embedded database open in the program while file choosers and the export form are
// pointed at its folder, and after each step measures from outside whether the locks, the journal
// and the rows survived. SetUp connects first and records the database's path and folder, which
// the tests and browse() share. A test puts a handler into ui_.dialog, which takes the place of
// the operator whenever the program runs a dialog. LocksHeld, FileInode and SqlitePeer supply the
// outside view.
class DatabaseFilesTest : public DesktopTest {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dorvik::test::kSqlitePeer);
        DesktopTest::SetUp();
        connectAsAdministrator();
        path_ = db_->def().sqlitePath();
        // The folder is the absolute path without the file name, so /tmp/x/office.db gives /tmp/x.
        folder_ = QFileInfo(QString::fromStdString(path_)).absolutePath();
        // A harmless neighbour of the database. Without it, a chooser that listed nothing at all
        // would pass the check that the database's files are hidden.
        QFile wav(folder_ + QStringLiteral("/phrase.wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write("RIFF");
    }

    // Shows the dialog on the database's folder until it has listed the folder and named
    // the type of every file, as an operator would see it; then checks the locks from
    // outside (before the program runs another statement) and cancels.
    int browse(QDialog& d) {
        // A dialog of another kind is turned away without entering titles_, so it shows up as a
        // wrong count in the test.
        auto* dialog = qobject_cast<QFileDialog*>(&d);
        if (!dialog)
            return QDialog::Rejected;
        // These are EXPECT checks with an explicit return because gtest's ASSERT macros cannot be
        // used in a function that returns int.
        auto* files = dialog->findChild<QFileSystemModel*>();
        EXPECT_NE(files, nullptr);
        if (!files)
            return QDialog::Rejected;
        bool loaded = false;
        // Connected before setDirectory(), since the model lists folders in the background and the
        // signal would otherwise be missed. The paths are compared as QFileInfo, not as strings,
        // so a different spelling of the folder still matches.
        const QMetaObject::Connection seen = QObject::connect(
            files, &QFileSystemModel::directoryLoaded, dialog,
            [&](const QString& p) { loaded = loaded || QFileInfo(p) == QFileInfo(folder_); });
        dialog->setDirectory(folder_);
        dialog->show();
        QElapsedTimer waited;
        waited.start();
        bool typed = false;
        // Both conditions must hold in the same pass, and typed is worked out anew each time
        // because rows can appear late. An empty listing sets typed to true, which is why loaded
        // is needed too. After 20 seconds the loop gives up and the check below fails.
        while (!(loaded && typed) && waited.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            const QModelIndex root = files->index(folder_);
            typed = true;
            for (int r = 0; r < files->rowCount(root); ++r) {
                const QModelIndex i = files->index(r, 0, root);
                // The icon is requested as a visible view would request it and then dropped; what
                // counts is the work the model does to supply it.
                files->data(i, Qt::DecorationRole);
                // The type stays empty until the model has gathered the entry's information.
                if (files->type(i).isEmpty())
                    typed = false;
            }
        }
        // The lambda refers to locals of this method, while the dialog outlives the call.
        QObject::disconnect(seen);
        EXPECT_TRUE(loaded && typed) << dialog->windowTitle().toStdString();
        if (dialog->fileMode() != QFileDialog::Directory) {
            // The database's own files are not offered; other files are.
            QStringList listed;
            QAbstractProxyModel* shown = dialog->proxyModel();
            // The view shows the proxy's rows, so the folder's index in the file model has to be
            // mapped before its children are counted.
            const QModelIndex root = shown->mapFromSource(files->index(folder_));
            for (int r = 0; r < shown->rowCount(root); ++r)
                listed << shown->index(r, 0, root).data().toString();
            const QString filter = dialog->selectedNameFilter();
            // With a filter such as *.txt or *.fr3 the phrase is rightly absent, so its presence
            // is demanded just for filters that admit it.
            if (filter.contains(QStringLiteral("*.*")) || filter.contains(QStringLiteral("*.wav"))) {
                EXPECT_TRUE(listed.contains(QStringLiteral("phrase.wav"))) << listed.join(' ').toStdString();
            }
            const QString db = QFileInfo(QString::fromStdString(path_)).fileName();
            for (const QString& own : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")})
                EXPECT_FALSE(listed.contains(own)) << own.toStdString();
        }
        titles_ << dialog->windowTitle();
        // A connection in WAL mode keeps shared locks on the database and its -shm file even when
        // idle, so zero means they were dropped. A later statement could take locks again and hide
        // the loss.
        EXPECT_GT(LocksHeld(path_), 0)
            << "the database's lock, after " << dialog->windowTitle().toStdString();
        EXPECT_GT(LocksHeld(path_ + "-shm"), 0)
            << "the journal's lock, after " << dialog->windowTitle().toStdString();
        dialog->reject();
        return QDialog::Rejected;
    }

    std::string path_;
    QString folder_;
    QStringList titles_;
};

TEST_P(DatabaseFilesTest, FileDialogsOnTheDatabasesFolderLeaveItsLocksAndJournal) {
    // Writing a row brings the journal into being and gives the peer something to find later. The
    // two assertions prove the locks were there before a dialog was shown.
    DbLink().conn().exec("INSERT INTO AudioFiles (AudioName) VALUES ('program before')");
    ASSERT_GT(LocksHeld(path_), 0);
    ASSERT_GT(LocksHeld(path_ + "-shm"), 0);
    // A journal deleted and created again would have the same name but another inode.
    const ino_t wal = FileInode(path_ + "-wal");

    ui_.dialog = [this](QDialog& d) {
        // The click opens a chooser from inside this handler; that chooser comes back through the
        // same handler and reaches browse() before click() returns.
        if (auto* card = qobject_cast<TFormAddAudioFile*>(&d)) {
            // The file box's "..." of the new phrase's card.
            if (auto* more = card->findChild<QToolButton*>(QStringLiteral("FileNameButton")))
                more->click();
            return int(QDialog::Rejected);
        }
        return browse(d);
    };
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    TFormAudioFiles library;
    library.InitForm(0);
    ASSERT_FALSE(library.List->model->recordset().empty());
    for (const char* action : {"New", "Replace", "LoadFromFolder"}) library.List->action(action)->trigger();
    // The other screens' dialogs are these kinds of the same chooser.
    ChooseOpenFile(nullptr, QStringLiteral("Загрузка фотографии"), QString(),
                   QStringLiteral("Все файлы (*.*)"));
    ChooseSaveFile(nullptr, QString(), QStringLiteral("cards_export.txt"),
                   QStringLiteral("Text files (*.txt)"));
    ChooseFolder(nullptr, QStringLiteral("Папка"), QString());
    TFileDialog report(nullptr, QStringLiteral("Введите имя файла отчета"), QString(),
                       QStringLiteral("(*.fr3)"));
    report.setAcceptMode(QFileDialog::AcceptSave);
    UiService().exec(report);
    // Three choosers come from the library's actions, New reaching its own through the card, and
    // four from the calls after them: open, save, folder and report.
    EXPECT_EQ(titles_.size(), 7) << titles_.join(", ").toStdString();

    // Nothing deleted the journal under the program, and both sides see each other's writes.
    EXPECT_TRUE(DeletedUnderUs(path_).empty());
    // The peer must read the program's row and add its own. Had the locks been lost, the peer
    // would take itself for the last connection on closing, and SQLite would then remove the
    // journal.
    EXPECT_EQ(SqlitePeer(path_,
                         "INSERT INTO AudioFiles (AudioName) VALUES ('peer');"
                         "SELECT AudioName FROM AudioFiles WHERE AudioName IN ('program before', 'peer') "
                         "ORDER BY UniKey;"),
              "program before\npeer\n");
    EXPECT_EQ(FileInode(path_ + "-wal"), wal);
    EXPECT_EQ(
        DbLink().conn().query("SELECT COUNT(*) AS n FROM AudioFiles WHERE AudioName = 'peer'")["n"].asInt(),
        1);
    DbLink().conn().exec("INSERT INTO AudioFiles (AudioName) VALUES ('program after')");
    EXPECT_EQ(SqlitePeer(path_, "SELECT COUNT(*) FROM AudioFiles WHERE AudioName = 'program after';"), "1\n");
}

TEST_P(DatabaseFilesTest, TheDatabasesFileIsNotAcceptedWhenTyped) {
    ui_.dialog = [this](QDialog& d) {
        auto* dialog = qobject_cast<QFileDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->setDirectory(folder_);
        dialog->selectFile(QString::fromStdString(path_));
        // The operator types the name and presses Open.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        // A refused name leaves the dialog open with its initial result, Rejected, so
        // ChooseOpenFile returns an empty string.
        return dialog->result();
    };
    EXPECT_TRUE(ChooseOpenFile(nullptr, QString(), QString(), QString()).isEmpty());
    EXPECT_TRUE(ui_.saw(QStringLiteral("Это файл базы данных программы")));
    EXPECT_GT(LocksHeld(path_), 0);
}

// "Экспорт данных" with a name of the database typed into "Имя файла:" and Enter: however
// the name is written, the database keeps its size, its rows and its integrity, the program
// keeps its locks, and the administrator is told why nothing was written.
TEST_P(DatabaseFilesTest, TheExportRefusesEveryNameOfTheDatabaseTypedIntoItsField) {
    namespace fs = std::filesystem;
    const fs::path db(path_);
    const fs::path folder = db.parent_path();
    const std::string name = db.filename().string();
    fs::create_directory(folder / "work");
    fs::create_symlink(db, folder / "link.sql");
    // The link's target does not exist yet; writing through the link would create a file under the
    // journal's name.
    fs::create_symlink(path_ + "-journal", folder / "journal.sql");
    fs::create_directory_symlink(folder, folder / "same");
    const fs::path was = fs::current_path();
    // Relative names resolve against the working folder: from work, "../name" is the database
    // itself.
    fs::current_path(folder / "work");
    const std::string rows =
        "SELECT COUNT(*) FROM COD_STREET; SELECT COUNT(*) FROM base; PRAGMA integrity_check;";
    const std::string before = SqlitePeer(path_, rows);
    const auto size = fs::file_size(db);
    const struct {
        const char* how;
        std::string typed;
    } names[] = {
        {"the database's path", path_},
        {"its journal", path_ + "-wal"},
        {"its shared memory", path_ + "-shm"},
        {"relative to the working folder", "../" + name},
        {"relative, to the journal", "./../work/../" + name + "-wal"},
        {"through a link", (folder / "link.sql").string()},
        {"through a link to a journal not there", (folder / "journal.sql").string()},
        {"through a linked folder", (folder / "same" / name).string()},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.how);
        // Otherwise the refusal of the previous name would satisfy the check for this one.
        ui_.messages.clear();
        TFormExportData d;
        Activate(&d);
        // Space ticks Streets, Tab moves to the next control and Space ticks that, so there is
        // data to export and the name is what stops it.
        d.Streets->setFocus();
        Press(&d, Qt::Key_Space);
        Press(&d, Qt::Key_Tab);
        Press(&d, Qt::Key_Space);
        d.FileName->setFocus();
        Type(&d, QString::fromStdString(n.typed));
        // A lost keystroke would mean testing a different name from the one described.
        ASSERT_EQ(d.FileName->text().toStdString(), n.typed);
        Press(&d, Qt::Key_Return);
        EXPECT_TRUE(ui_.saw(QStringLiteral("Это файл базы данных программы")));
        EXPECT_EQ(fs::file_size(db), size);
        EXPECT_EQ(SqlitePeer(path_, rows), before);
        EXPECT_FALSE(fs::exists(path_ + "-journal"));
        EXPECT_GT(LocksHeld(path_), 0);
        EXPECT_TRUE(DeletedUnderUs(path_).empty());
    }
    // A name of its own is written as before.
    TFormExportData d;
    // The counterpart of the refusals: an ordinary relative name must still produce a file in the
    // working folder.
    Activate(&d);
    d.Zones->setChecked(true);
    d.FileName->setFocus();
    Type(&d, QStringLiteral("zones.sql"));
    Press(&d, Qt::Key_Return);
    EXPECT_GT(fs::file_size(folder / "work" / "zones.sql"), 0u);
    // The first line of before is the COD_STREET count, so "12\n3\nok\n" gives 12.
    EXPECT_EQ(DbLink().conn().query("SELECT COUNT(*) AS n FROM COD_STREET")["n"].asInt(),
              std::stoll(before.substr(0, before.find('\n'))));
    // The working folder belongs to the whole process, so later tests would inherit it.
    fs::current_path(was);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseFilesTest, ::testing::Values(db::Backend::SQLite),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
