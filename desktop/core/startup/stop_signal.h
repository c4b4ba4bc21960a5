// SIGTERM and SIGINT (a session that logs out, a service manager, Ctrl+C) end the desktop
// program as its close does: the window's settings are written and the current login is
// emptied, whatever dialog is open. A signal during the start-up ends the start-up.
#pragma once

#include <QObject>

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

    // The window whose close a signal runs, once it is up.
    void closes(TMainForm* main) { main_ = main; }
    // A signal came.
    bool arrived() const { return arrived_; }

private:
    void onSignal();

    QSocketNotifier* notifier_ = nullptr;
    TMainForm* main_ = nullptr;
    bool arrived_ = false;
};

}  // namespace dorvik::desktop
