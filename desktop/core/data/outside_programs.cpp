/*
 * Makes names for temporary files and runs other programs through QProcess. A waiting call keeps
 * the interface alive by processing events between very short waits, so other handlers of the
 * program can run before it returns.
 */
#include "desktop/core/data/outside_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"

namespace dorvik::desktop {

// Both "pdf" and ".pdf" give a name ending in ".pdf". Qt picks a unique name by creating a file,
// which is removed again, so the caller has to create the file itself. The result is empty when
// the folder cannot be written.
QString MakeTempFileName(const QString& extension) {
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    for (;;) {
        QTemporaryFile f(QDir::tempPath() + QStringLiteral("/~XXXXXX"));
        f.setAutoRemove(false);
        if (!f.open())
            return {};
        const QString made = f.fileName();
        f.close();
        QFile::remove(made);
        const QString name = QFileInfo(made).path() + QLatin1Char('/') + QFileInfo(made).completeBaseName() +
                             (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        if (!QFileInfo::exists(name))
            return name;
    }
}

int ShellExecuteAndWait(QWidget*, const QString& file, bool wait, const QString& folder,
                        const QStringList& params) {
    QProcess proc;
    if (!folder.isEmpty())
        proc.setWorkingDirectory(folder);
    if (!wait) {
        QProcess::startDetached(file, params, folder);
        return -1;
    }
    proc.start(file, params);
    if (!proc.waitForStarted(5000))
        return -1;
    while (!proc.waitForFinished(1)) {
        // waitForFinished also returns false on a timeout, so the state tells a finished program
        // from a running one.
        if (proc.state() == QProcess::NotRunning)
            break;
        UiService().processEvents();
        if (DbLink().terminateRequested())
            return 259;
    }
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

}  // namespace dorvik::desktop
