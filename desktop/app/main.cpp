// The desktop program of the dispatch office.
#include <QApplication>

#include "desktop/app/modules.h"
#include "desktop/core/data/cell_room.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/stop_signal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ДОРВИК"));
    dorvik::desktop::LoadQtTranslations();
    // Must run before the main form is built, because the form wires the screens registered here.
    dorvik::desktop::InstallModules();
    dorvik::desktop::KeepEveryViewsTextsWhole();
    dorvik::desktop::DressEveryFileDialog();
    dorvik::desktop::StopSignal stop;
    dorvik::desktop::TDM dm;
    // Declared last, so it is destroyed first, while the data module, the stop signal and the
    // application object still exist.
    dorvik::desktop::TMainForm main(QCoreApplication::applicationDirPath());
    return dorvik::desktop::RunUntilClosed(main, QCoreApplication::arguments(), stop);
}
