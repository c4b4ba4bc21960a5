// The programs' file dialogs. Qt's own dialog (a platform dialog would run the desktop's
// file manager code inside this process) that tells file types by name alone: guessing a
// type from the contents opens and closes each file of the folder shown, and closing a
// descriptor of the embedded database drops every lock SQLite holds on it. The open
// database's files are neither listed nor accepted, so nothing chosen here reads them.
#pragma once

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

namespace dorvik::desktop {

class TFileDialog : public QFileDialog {
    Q_OBJECT
  public:
    TFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

    void accept() override;
};

// Icons and type names from the file name and kind only, never from the contents.
class TNameIconProvider : public QAbstractFileIconProvider {
  public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Gives a file dialog of Qt's own (the one behind the print dialog's "..." button) what ours
// have: Qt's widgets, types by name only, the open database's files left out, sizes and dates
// in Russian.
void DressFileDialog(QFileDialog* dialog);
// Every file dialog the program shows is dressed so, whoever made it. Called once after the
// application is created.
void DressEveryFileDialog();

// What a user is told when a name he gave would write the program's own database.
QString DatabaseFileRefusal(const QString& path);

// A file the program writes under a name a user, a setting or a folder gave: it never opens
// one of the open database's files, however the name is written (typed, relative, through a
// link); the refusal is then its error text.
class TWrittenFile : public QFile {
  public:
    using QFile::QFile;
    bool open(OpenMode mode) override;
};

// The same for a file written whole under a temporary name and renamed over the target.
class TWrittenSaveFile : public QSaveFile {
  public:
    using QSaveFile::QSaveFile;
    bool open(OpenMode mode) override;
};

// Whether `path` names one of the open database's files; the refusal is shown over `parent`.
bool RefuseDatabaseFile(QWidget* parent, const QString& path);

// Shown modally through the program's dialog service; an empty text when cancelled.
QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& file, const QString& filter,
                       const QString& suffix = QString());
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& folder);
// The folder chosen (cut to 260 characters) in place of the given one; false on Cancel.
bool BrowseForFolder(const QString& title, QWidget* owner, QString& folder);

}  // namespace dorvik::desktop
