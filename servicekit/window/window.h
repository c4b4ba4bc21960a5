// The services' window program in Qt: the small status window, its settings and About
// windows, and the runner that starts, restarts and stops the server on a thread of its
// own so the window never waits for the database.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "servicekit/window/window_program.h"

namespace sk::window {

// Runs the server's start, restart and stop one after another on its worker thread.
class ServerRunner {
  public:
    // `finished` is called on the worker thread when a first start returned: ok, and
    // whether the start ended because a stop was asked for (a restart, the close).
    ServerRunner(WindowProgram& program, std::function<void(bool ok, bool stopped)> firstStartFinished);
    ~ServerRunner();

    void Start();
    // The settings were saved: stop the server (ending a start that still waits) and
    // start it again.
    void Restart();
    // Ends whatever runs, then runs the stop routine once; from the window thread, when
    // the window program ends.
    void Shutdown();
    // A start or a restart is queued or running.
    bool Busy() const;

  private:
    void Work();
    void Post(std::function<void()> task);

    WindowProgram& program_;
    std::function<void(bool, bool)> firstStartFinished_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;  // a task runs
    bool quitting_ = false;
    bool stopAsked_ = false;  // requestStop was called for the running start
    bool needsStop_ = false;  // a start ran and no stop since
    std::thread worker_;
};

class StatusView : public QWidget {
    Q_OBJECT
  public:
    explicit StatusView(WindowProgram& program, QWidget* parent = nullptr);
    // The picture as it was last painted, and how often it was (tests, diagnostics).
    const StatusPicture& lastPicture() const { return last_; }
    int paintCount() const { return paints_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    WindowProgram& program_;
    StatusPicture last_;
    int paints_ = 0;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    SettingsDialog(WindowProgram& program, QWidget* parent);
    // Stores every control into the settings in memory.
    void storeFields();

  private:
    struct Control {
        const SettingField* field;
        QWidget* widget;
    };
    WindowProgram& program_;
    std::vector<Control> controls_;
};

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(WindowProgram& program, QWidget* parent);
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(WindowProgram& program);
    ~MainWindow() override;

    StatusView* statusView() const { return view_; }
    // Shows the window and starts the server.
    void begin();
    // Ends the window program without the close question (SIGTERM, a failed start), also
    // while a dialog of the window is open.
    void closeWithoutQuestion();
    // After the event loop: logs, stops the server.
    void end();

    void openSettings();
    void openAbout();
    // The settings window's Save: store, write the ini file, restart the server.
    void saveAndRestart(SettingsDialog& dialog);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    WindowProgram& program_;
    StatusView* view_ = nullptr;
    ServerRunner runner_;
    std::atomic<bool> quitAsked_{false};
    bool closeConfirmed_ = false;
    bool startFailed_ = false;
    bool ended_ = false;
};

}  // namespace sk::window
