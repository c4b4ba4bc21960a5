// The desktop program of the dispatch office.
#include <QApplication>

#include "desktop/core/data/dm.h"
#include "desktop/core/startup/main_form.h"

// Starts Qt, then creates the data module object and the main window; when FormCreate() returns
// false the program ends with code 1, its window never shown.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ДОРВИК"));
    dorvik::desktop::LoadQtTranslations();
    dorvik::desktop::TDM dm;
    dorvik::desktop::TMainForm main(QCoreApplication::applicationDirPath());
    if (!main.FormCreate(QCoreApplication::arguments())) return 1;
    main.show();
    return app.exec();
}
