// k_mobgate: the drivers' server. Without arguments it is a window program (without a
// display it says so and runs the same way without the window, until SIGTERM or SIGINT);
// with a dash command it installs, removes, starts or stops itself as a systemd service,
// or runs as one (-service).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "mobgate/frame/process.h"
#include "mobgate/frame/server.h"
#include "mobgate/frame/service_setup.h"
#include "mobgate/frame/settings.h"
#include "mobgate/frame/window_setup.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"
#include "servicekit/service.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/stop_signals.h"
#include "servicekit/window/window_program.h"

#ifndef DORVIK_VERSION
#define DORVIK_VERSION "1.6.2.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

namespace {

// Runs the server without a window until a stop signal.
int RunWithoutWindow(sk::CrashFilter filter) {
    sk::window::StopSignals signals(nullptr, [] { mobgate::RequestShutdown(); });
    if (!mobgate::ProgramStart()) {
        sk::WriteLog("PROGRAM: Initialization error class/WinMain", 1);
        mobgate::ProgramStop();
        return 0;
    }
    if (const char* line = sk::CrashFilterLogLine(filter)) sk::WriteLog(line, 0);
    while (!signals.received()) {
        if (dorvik::sys::Event* stop = mobgate::ShutdownEvent()) stop->Wait(200);
    }
    sk::WriteLog("PROGRAM: exit /WinMain", 1);
    mobgate::ProgramStop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t startTime = sk::SteadySeconds();
    // The log and the ini file live beside the program.
    const std::string folder = mobgate::ProgramFolder();
    if (::chdir(folder.c_str()) != 0) std::perror("chdir");

    std::optional<sk::FileVersion> version;
    sk::FileVersion v;
    if (sk::GetFileVersion(folder + "/k_mobgate", v)) {
        version = v;
        mobgate::VersionText() = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                 std::to_string(v.build) + "." + std::to_string(v.revision);
    }

    mobgate::ReadIniFile(mobgate::IniPath(), mobgate::Settings());

    sk::CrashReportSettings crash;
    crash.folder = folder;
    crash.moduleName = "k_mobgate";
    crash.netExcept = mobgate::Settings().NETEXCEPT;
    const sk::CrashFilter filter = sk::InstallCrashReport(crash);

    const int rc = sk::ServiceCommandLine(argc, argv, mobgate::MobgateService());
    if (rc != -1) {
        sk::GlobalLog().Close();
        return rc;
    }
    if (const char* bind = std::getenv("DORVIK_BIND_ADDRESS"); bind && *bind) mobgate::Server().bindAddress = bind;

    // Window mode.
    if (!sk::window::DisplayAvailable()) {
        std::fprintf(stderr, "k_mobgate: no display, running without the window\n");
        return RunWithoutWindow(filter);
    }
    std::string error;
    sk::window::RunWindowProgramFn runWindow = sk::window::LoadWindowModule(folder, error);
    if (runWindow == nullptr) {
        std::fprintf(stderr, "k_mobgate: the window cannot be shown (%s), running without it\n", error.c_str());
        return RunWithoutWindow(filter);
    }
    // A crash offers its dialog through a program of its own: nothing can be drawn inside
    // the crashed process.
    const std::string crashDialog = folder + "/dorvik_crash_dialog";
    if (!crash.netExcept && ::access(crashDialog.c_str(), X_OK) == 0) {
        crash.dialogHelper = {crashDialog, "k_mobgate", mobgate::ProgramVersionLine(version)};
        sk::InstallCrashReport(crash);
    }

    sk::window::ThreadHook repaint;
    sk::window::ThreadHook quit;
    sk::window::StopSignals signals(&quit, [] { mobgate::RequestShutdown(); });
    mobgate::WindowSetup setup;
    setup.iniPath = mobgate::IniPath();
    setup.version = version;
    setup.startTime = startTime;
    setup.repaint = &repaint;
    setup.quit = &quit;
    if (const char* line = sk::CrashFilterLogLine(filter)) setup.startedLine = line;
    sk::window::WindowProgram program = mobgate::MakeWindowProgram(setup);
    runWindow(&program, argc, argv);
    // The server's threads have ended: nothing asks for a repaint any more.
    mobgate::Server().SetRepaint(nullptr);
    return 0;
}
