/*
 * Builds the program's file dialogs and the file classes it writes through, and keeps the open
 * database's files out of both. Each Choose function sets up a TFileDialog for its mode, and Run
 * shows it and turns the result into one path, empty when there is none. Database files are
 * stopped in stages: the proxy model hides them, accept() refuses names typed by hand, and the
 * written-file classes check again at open. DressFileDialog is the one place where a dialog gets
 * its look and its filter, both from the TFileDialog constructor and from an application-wide
 * event filter that catches dialogs made elsewhere.
 */
#include "desktop/core/dialogs/file_dialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStyle>

#include "desktop/core/base/ui.h"
#include "platform/db/database_files.h"

namespace dorvik::desktop {

namespace {

// Leaves the open database's files out of the list (a look at the file's inode, no open).
class HideDatabaseFiles : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders are tested first, so they stay in the list to be entered and only files are
        // checked against the database.
        return files->isDir(index) || !db::IsOpenDatabaseFile(files->filePath(index).toStdString());
    }

  public:
    // Sizes and dates as a Russian user reads them, whatever the machine's locale: Qt's
    // file list writes them in the system's.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // In QFileSystemModel column 1 is the size and column 3 the date of change; everything
        // else passes through unchanged.
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QSortFilterProxyModel::data(index, role);
        // The file system model understands only its own indexes, so the proxy's index is mapped
        // back before it is asked.
        const QModelIndex source = mapToSource(index);
        static const QLocale russian(QLocale::Russian, QLocale::Russia);
        if (index.column() == 3)
            return russian.toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
        if (files->isDir(source))
            return QString();
        // Units are steps of 1024 with one decimal, so 1536 bytes reads as 1,5 kilobytes.
        return russian.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
    }
};

// One provider shared by all dressed dialogs. A dialog does not take ownership of it, so it must
// outlive them, hence the static.
TNameIconProvider& Provider() {
    static TNameIconProvider provider;
    return provider;
}

// Dresses each file dialog as it is first polished, before it shows.
class EveryFileDialog : public QObject {
  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Polish)
            if (auto* d = qobject_cast<QFileDialog*>(o))
                DressFileDialog(d);
        // False lets the event go on to the dialog, which still needs its own polishing.
        return false;
    }
};

QString Run(TFileDialog& d) {
    // An accepted dialog may still have no file, and first() must not be called on an empty list.
    if (UiService().exec(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

}  // namespace

QIcon TNameIconProvider::icon(IconType type) const {
    QStyle* style = QApplication::style();
    switch (type) {
        case Computer:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case Desktop:
            return style->standardIcon(QStyle::SP_DesktopIcon);
        case Trashcan:
            return style->standardIcon(QStyle::SP_TrashIcon);
        case Network:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case Drive:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return style->standardIcon(QStyle::SP_DirIcon);
        case File:
            break;
    }
    return style->standardIcon(QStyle::SP_FileIcon);
}

QIcon TNameIconProvider::icon(const QFileInfo& info) const {
    // A root is also a directory, so it has to be tested before isDir.
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    return icon(File);
}

QString TNameIconProvider::type(const QFileInfo& info) const {
    // In Russian whatever the machine's locale; a file's type from its name, never its contents.
    if (info.isRoot())
        return QStringLiteral("Диск");
    if (info.isDir())
        return QStringLiteral("Папка");
    // exists() follows the link, so this catches only links whose target is gone; other links are
    // named after their target's kind.
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("Ярлык");
    const QString suffix = info.suffix();
    // Only the part after the last dot counts: "a.tar.gz" gives "Файл GZ".
    return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix.toUpper();
}

void DressFileDialog(QFileDialog* dialog) {
    // A second call does nothing. This is needed because a TFileDialog is dressed in its
    // constructor and meets the event filter again when polished.
    if (!dialog || dynamic_cast<HideDatabaseFiles*>(dialog->proxyModel()))
        return;
    // Set before the other two, since the icon provider and the proxy model work only in the
    // dialog made of Qt's widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setIconProvider(&Provider());
    dialog->setProxyModel(new HideDatabaseFiles(dialog));
}

void DressEveryFileDialog() {
    // The static's initializer runs once, so repeated calls install no second filter. qApp must
    // exist by then, as it becomes the filter's parent.
    static EveryFileDialog* filter = [] {
        auto* f = new EveryFileDialog;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter)
    : QFileDialog(parent, caption, folder, filter) {
    DressFileDialog(this);
}

void TFileDialog::accept() {
    // The first refused file ends the attempt with the dialog still open, so the user can choose
    // another name.
    for (const QString& f : selectedFiles())
        if (RefuseDatabaseFile(this, f))
            return;
    QFileDialog::accept();
}

QString DatabaseFileRefusal(const QString& path) {
    return QStringLiteral(
               "Это файл базы данных программы: выбрать его или записать в него нельзя. "
               "База данных не изменена.\n") +
           path;
}

bool TWrittenFile::open(OpenMode mode) {
    // Checked before QFile::open, because opening for writing can already truncate the file.
    if (db::IsOpenDatabaseFile(fileName().toStdString())) {
        setErrorString(DatabaseFileRefusal(fileName()));
        return false;
    }
    return QFile::open(mode);
}

bool TWrittenSaveFile::open(OpenMode mode) {
    // fileName() is the final target, not the temporary file, so the refusal comes before anything
    // is written.
    if (db::IsOpenDatabaseFile(fileName().toStdString())) {
        setErrorString(DatabaseFileRefusal(fileName()));
        return false;
    }
    return QSaveFile::open(mode);
}

// True means the file was refused and the message already shown, so the caller only has to stop.
bool RefuseDatabaseFile(QWidget* parent, const QString& path) {
    if (!db::IsOpenDatabaseFile(path.toStdString()))
        return false;
    UiService().message(parent, QStringLiteral("Предупреждение"), DatabaseFileRefusal(path), Ui::Warning,
                        Ui::Ok);
    return true;
}

QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter) {
    TFileDialog d(parent, caption, folder, filter);
    d.setFileMode(QFileDialog::ExistingFile);
    return Run(d);
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& file, const QString& filter,
                       const QString& suffix) {
    // The file goes in as the starting directory; Qt takes a trailing file name there as the
    // suggested name.
    TFileDialog d(parent, caption, file, filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(suffix);
    return Run(d);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& folder) {
    TFileDialog d(parent, caption, folder, QString());
    d.setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, set just above.
    d.setOption(QFileDialog::ShowDirsOnly, true);
    return Run(d);
}

bool BrowseForFolder(const QString& title, QWidget* owner, QString& folder) {
    const QString chosen = ChooseFolder(owner, title, folder);
    if (chosen.isEmpty())
        return false;
    folder = chosen.left(260);
    return true;
}

}  // namespace dorvik::desktop
