// addrtool: the administrators' address utility.
#include <QApplication>

#include "addrtool/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    addrtool::MainWindow window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
