// Other programs the desktop hands work to, and the files it hands them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace dorvik::desktop {

// A free name in the temporary folder with the extension, for a file another program reads.
QString MakeTempFileName(const QString& extension);
// Starts a program (no shell) and, when asked, waits for it: its exit code; -1 when it
// cannot be started or is not waited for; 259 when the program is ending meanwhile.
int ShellExecuteAndWait(QWidget* owner, const QString& file, bool wait, const QString& folder,
                        const QStringList& params);

}  // namespace dorvik::desktop
