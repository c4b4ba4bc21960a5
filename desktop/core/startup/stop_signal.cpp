#include "desktop/core/startup/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "desktop/core/startup/main_form.h"

namespace dorvik::desktop {

namespace {

// The handler only writes a byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};

void WriteStopByte(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onSignal(); });
    struct sigaction action {};
    action.sa_handler = WriteStopByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

StopSignal::~StopSignal() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete notifier_;
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSignal::onSignal() {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (arrived_)
        return;
    arrived_ = true;
    // Each open dialog is cancelled as its user would, innermost first, so that the code
    // around it goes on as after a cancel; the program's loop is ended only once no dialog is
    // left. Ending every loop at once instead returns from a dialog into code that may still
    // be showing or laying out the windows it then takes down.
    auto* closer = new QTimer(this);
    closer->setInterval(10);
    // A dialog that will not be cancelled does not keep the program: its loop ends with the rest.
    const int tries = 200;
    connect(closer, &QTimer::timeout, this, [closer, left = tries]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && --left > 0) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        closer->stop();
        QCoreApplication::exit(0);
    });
    closer->start();
}

int RunUntilClosed(TMainForm& main, const QStringList& arguments, const StopSignal& stop) {
    const bool created = main.FormCreate(arguments);
    int status = created ? 0 : 1;
    if (created && !stop.arrived()) {
        main.show();
        // Showing may open a dialog (a refused read), which may have taken the signal.
        if (!stop.arrived())
            status = QApplication::exec();
    }
    if (created)
        main.FormClose();
    return stop.arrived() ? 0 : status;
}

}  // namespace dorvik::desktop
