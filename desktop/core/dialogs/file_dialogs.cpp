#include "desktop/core/dialogs/file_dialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QSortFilterProxyModel>
#include <QStyle>

#include "desktop/core/data/ui.h"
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
        return files->isDir(index) || !db::IsOpenDatabaseFile(files->filePath(index).toStdString());
    }
};

TNameIconProvider& Provider() {
    static TNameIconProvider provider;
    return provider;
}

QString Run(TFileDialog& d) {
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
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    return icon(File);
}

QString TNameIconProvider::type(const QFileInfo& info) const {
    // Only a file's type is guessed from its contents there.
    if (!info.isFile())
        return QAbstractFileIconProvider::type(info);
    static const QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter)
    : QFileDialog(parent, caption, folder, filter) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setIconProvider(&Provider());
    setProxyModel(new HideDatabaseFiles(this));
}

void TFileDialog::accept() {
    for (const QString& f : selectedFiles()) {
        if (!db::IsOpenDatabaseFile(f.toStdString()))
            continue;
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Файл базы данных программы выбрать нельзя:\n") + f, Ui::Warning,
                            Ui::Ok);
        return;
    }
    QFileDialog::accept();
}

QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter) {
    TFileDialog d(parent, caption, folder, filter);
    d.setFileMode(QFileDialog::ExistingFile);
    return Run(d);
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& file, const QString& filter,
                       const QString& suffix) {
    TFileDialog d(parent, caption, file, filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(suffix);
    return Run(d);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& folder) {
    TFileDialog d(parent, caption, folder, QString());
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    return Run(d);
}

}  // namespace dorvik::desktop
