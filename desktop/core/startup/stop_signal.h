// SIGTERM and SIGINT (a session that logs out, a service manager, Ctrl+C) end the desktop
// program as its close does: the window's settings are written and the current login is
// emptied, whatever dialog is open. A signal during the start-up ends the start-up.
#pragma once

#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace dorvik::desktop {

class TMainForm;

class StopSignal : public QObject {
  public:
    // One at a time: it takes the two signals over until it is destroyed.
    StopSignal();
    ~StopSignal() override;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // A signal came.
    bool arrived() const { return arrived_; }

  private:
    void onSignal();

    QSocketNotifier* notifier_ = nullptr;
    bool arrived_ = false;
};

// The program's window from its start-up to its close, with its exit status. A signal ends
// every event loop, the open dialogs' as well, and the close runs once they have returned:
// never from inside a dialog, where the windows it takes down are still in use.
int RunUntilClosed(TMainForm& main, const QStringList& arguments, const StopSignal& stop);

}  // namespace dorvik::desktop
