// The crash dialog of the window programs. A crashed program cannot draw a window, so its
// crash report starts this program with the dump file and waits for the operator's
// choice, given back as the exit code: 1 "Отладка" (the fault goes on to the system),
// 0 "Закрыть" (the program ends).
//
//     dorvik_crash_dialog <module> <version line> <dump file>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "servicekit/crash.h"

namespace {

constexpr int kPassOn = 1;
constexpr int kClose = 0;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return kClose;
    const std::string module = argv[1];
    const std::string versionLine = argv[2];
    const std::string dumpPath = argv[3];

    sk::CrashDumpReport report;
    {
        std::ifstream in(dumpPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!sk::ParseCrashDump(text.str(), report))
            report.reason = "<UNKNOWN>";
    }

    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Kelvor Dorvik ошибка");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Q(versionLine), &dialog));

    auto group = [&](const char* title, QWidget* content) {
        auto* box = new QGroupBox(title, &dialog);
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(content);
        layout->addWidget(box);
    };
    auto* reason = new QLabel(Q(report.reason), &dialog);
    reason->setWordWrap(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    group("Причина ошибки", reason);
    auto* registers = new QLabel(Q(report.registers), &dialog);
    registers->setFont(QFont("Monospace"));
    registers->setTextInteractionFlags(Qt::TextSelectableByMouse);
    group("Регистры", registers);
    auto* stack = new QListWidget(&dialog);
    for (const auto& line : report.callStack) stack->addItem(Q(line));
    group("Стек вызовов", stack);
    auto* note = new QLabel(
        "Пожалуйста, отправьте снимок этого окна и файл дампа в службу поддержки программы "
        "с описанием действий, которые привели к ошибке.",
        &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto* dump = new QPushButton("Создать минидамп", &dialog);
    auto* debug = new QPushButton("Отладка", &dialog);
    auto* close = new QPushButton("Закрыть", &dialog);
    buttons->addWidget(dump);
    buttons->addWidget(debug);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The report has written its dump already; this keeps a copy under the program's
    // plain name ("%s.DMP"), the file support asks for.
    QObject::connect(dump, &QPushButton::clicked, [&] {
        const auto slash = dumpPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : dumpPath.substr(0, slash);
        const QString target = Q(folder + "/" + module + ".DMP");
        QFile::remove(target);
        if (!QFile::copy(Q(dumpPath), target))
            QMessageBox::warning(&dialog, QString(),
                                 QString("Невозможно создать дамп : %1").arg(sk::kDumpCannotCreate));
        dump->setEnabled(false);
    });
    int choice = kClose;
    QObject::connect(debug, &QPushButton::clicked, [&] {
        choice = kPassOn;
        dialog.reject();
    });
    QObject::connect(close, &QPushButton::clicked, [&] {
        choice = kClose;
        dialog.accept();
    });
    dialog.exec();
    return choice;
}
