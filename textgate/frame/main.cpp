// k_textgate: the SMS service. Without arguments it is a window program (without a display
// it runs the same way without the window, until SIGTERM or SIGINT); with a dash command it
// installs, removes, starts or stops itself as a systemd service, or runs as one (-service).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/service.h"
#include "textgate/engine/gsm_ports.h"
#include "textgate/frame/program.h"

#ifndef DORVIK_VERSION
#define DORVIK_VERSION "1.0.0.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

namespace {

// SIGTERM and SIGINT reach one watcher thread instead of interrupting whatever runs: they
// end a start that still waits for the database, then the program, as the close
// question's OK does.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        watcher_ = std::thread([this] {
            int sig = 0;
            sigwait(&set_, &sig);
            if (ended_)
                return;
            if (sk::window::ThreadHook* quit = quit_.load())
                quit->Request();
            textgate::Engine().RequestStop();
            std::lock_guard<std::mutex> g(lock_);
            received_ = true;
            changed_.notify_all();
        });
    }
    ~StopSignals() {
        ended_ = true;
        if (!received_)
            pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }
    void SetQuit(sk::window::ThreadHook* quit) { quit_ = quit; }
    void Wait() {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return received_; });
    }

  private:
    sigset_t set_{};
    std::atomic<sk::window::ThreadHook*> quit_{nullptr};
    std::atomic<bool> ended_{false};
    bool received_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread watcher_;
};

// Runs the engine without a window until a stop signal.
int RunWithoutWindow(StopSignals& signals) {
    if (textgate::ProgramStart())
        signals.Wait();
    textgate::ProgramStop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = textgate::ProgramFolder();
    if (::chdir(folder.c_str()) != 0)
        std::perror("chdir");

    std::optional<sk::FileVersion> version;
    if (sk::FileVersion v; sk::GetFileVersion(folder + "/k_textgate", v))
        version = v;

    sk::GlobalLog().Open(folder + "/k_textgate.log");
    if (!textgate::TextgateLoadIni(textgate::IniPath(), textgate::Settings()))
        sk::WriteLog("PROGRAM: Файл не существует: " + textgate::IniPath(), 0);
    sk::SetAdvancedLog(textgate::Settings().AdvancedLog);

    sk::CrashReportSettings crash;
    crash.folder = folder;
    crash.moduleName = "k_textgate";
    crash.netExcept = textgate::Settings().NETEXCEPT;
    const sk::CrashFilter filter = sk::InstallCrashReport(crash);

    const int rc = sk::ServiceCommandLine(argc, argv, textgate::TextgateService());
    if (rc != -1) {
        sk::GlobalLog().Close();
        return rc;
    }

    if (!sk::window::DisplayAvailable()) {
        std::fprintf(stderr, "k_textgate: no display, running without the window\n");
        StopSignals signals;
        return RunWithoutWindow(signals);
    }
    std::string error;
    sk::window::RunWindowProgramFn runWindow = sk::window::LoadWindowModule(folder, error);
    if (runWindow == nullptr) {
        std::fprintf(stderr, "k_textgate: the window cannot be shown (%s), running without it\n",
                     error.c_str());
        StopSignals signals;
        return RunWithoutWindow(signals);
    }
    const std::string crashDialog = folder + "/dorvik_crash_dialog";
    if (!crash.netExcept && ::access(crashDialog.c_str(), X_OK) == 0) {
        char line[128];
        if (version)
            std::snprintf(line, sizeof line, "SMS модуль v.%02d.%02d.%03d", version->major, version->minor,
                          version->build);
        else
            std::snprintf(line, sizeof line, "SMS модуль");
        crash.dialogHelper = {crashDialog, "k_textgate", line};
        sk::InstallCrashReport(crash);
    }

    StopSignals signals;
    sk::window::ThreadHook repaint;
    sk::window::ThreadHook quit;
    signals.SetQuit(&quit);
    textgate::WindowSetup setup;
    setup.iniPath = textgate::IniPath();
    setup.version = version;
    setup.repaint = &repaint;
    setup.quit = &quit;
    if (const char* started = sk::CrashFilterLogLine(filter))
        setup.startedLine = started;
    sk::window::WindowProgram program = textgate::MakeWindowProgram(setup);
    runWindow(&program, argc, argv);
    textgate::Engine().SetRepaint(nullptr);
    sk::GlobalLog().Close();
    return 0;
}
