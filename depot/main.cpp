// k_depot: the photo server. Without arguments it is a window program (without a display
// it says so and runs the same way without the window, until SIGTERM or SIGINT); with a
// dash command it installs, removes, starts or stops itself as a systemd service, or runs
// as one (-service).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "depot/program.h"
#include "depot/settings.h"
#include "depot/web_server.h"
#include "depot/window_setup.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"
#include "servicekit/service.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"
#include "servicekit/window/stop_signals.h"
#include "servicekit/window/window_program.h"

#ifndef DORVIK_VERSION
// Used only when the build does not define the version itself.
#define DORVIK_VERSION "1.0.0.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

namespace {

int RunWithoutWindow(sk::CrashFilter filter) {
    // Set up before the start, so a signal that comes during ProgramStart already leads to
    // RequestShutdown.
    sk::window::StopSignals signals(nullptr, [] { depot::RequestShutdown(); });
    if (!depot::ProgramStart()) {
        sk::WriteLog("PROGRAM: error init class/WinMain", 1);
        // A failed start may have left the database thread running, so the stop is needed here
        // too.
        depot::ProgramStop();
        return 0;
    }
    if (const char* line = sk::CrashFilterLogLine(filter)) sk::WriteLog(line, 0);
    while (!signals.received()) {
        // The wait has a limit so that signals.received() is tested again even while the event
        // stays unset.
        if (dorvik::sys::Event* stop = depot::ShutdownEvent()) stop->Wait(200);
    }
    sk::WriteLog("PROGRAM: exit /WinMain", 1);
    depot::ProgramStop();
    return 0;
}

// Only describes the service: the lambdas are stored here, and nothing starts until one of them is
// called.
sk::ServiceDefinition DepotService() {
    sk::ServiceDefinition service;
    service.name = "k_depot";
    service.displayName = "Dorvik: File and image server";
    service.iniFile = "k_depot.ini";
    service.start = [] { return depot::ProgramStart(); };
    service.requestStop = [] { depot::RequestShutdown(); };
    service.stop = [] { depot::ProgramStop(); };
    return service;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t startTime = sk::SteadySeconds();
    // The log, the ini file and the photos live beside the program.
    const std::string folder = depot::ProgramFolder();
    // Must come before the log is opened, as its name is relative. A failure is printed and the
    // program goes on.
    if (::chdir(folder.c_str()) != 0) std::perror("chdir");

    std::optional<sk::FileVersion> version;
    sk::FileVersion v;
    if (sk::GetFileVersion(folder + "/k_depot", v)) {
        version = v;
        depot::VersionText() = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
    }
    sk::GlobalLog().Open("k_depot.log");
    // Loaded before the crash settings are filled, because NETEXCEPT comes from the ini file.
    depot::DepotLoadIni(depot::IniPath(), depot::Settings());

    sk::CrashReportSettings crash;
    crash.folder = folder;
    crash.moduleName = "k_depot";
    crash.netExcept = depot::Settings().NETEXCEPT;
    const sk::CrashFilter filter = sk::InstallCrashReport(crash);

    const int rc = sk::ServiceCommandLine(argc, argv, DepotService());
    // -1 means that no service command was handled and the program goes on; any other value is the
    // exit code.
    if (rc != -1) {
        sk::GlobalLog().Close();
        return rc;
    }
    // Set before either way of running, since ProgramStart checks the port on this address. An
    // empty variable is ignored.
    if (const char* bind = std::getenv("DORVIK_BIND_ADDRESS"); bind && *bind) depot::WebServer().bindAddress = bind;

    if (!sk::window::DisplayAvailable()) {
        std::fprintf(stderr, "k_depot: no display, running without the window\n");
        return RunWithoutWindow(filter);
    }
    std::string error;
    sk::window::RunWindowProgramFn runWindow = sk::window::LoadWindowModule(folder, error);
    if (runWindow == nullptr) {
        std::fprintf(stderr, "k_depot: the window cannot be shown (%s), running without it\n", error.c_str());
        return RunWithoutWindow(filter);
    }
    const std::string crashDialog = folder + "/dorvik_crash_dialog";
    // The handler is installed a second time, now with the dialog, only where a window can be
    // shown, NETEXCEPT is off and the helper can be executed.
    if (!crash.netExcept && ::access(crashDialog.c_str(), X_OK) == 0) {
        crash.dialogHelper = {crashDialog, "k_depot", sk::window::ProgramVersionLine(version)};
        sk::InstallCrashReport(crash);
    }

    // The hooks are declared before the objects that receive their addresses, so they are
    // destroyed after them.
    sk::window::ThreadHook repaint;
    sk::window::ThreadHook quit;
    sk::window::StopSignals signals(&quit, [] { depot::RequestShutdown(); });
    depot::WindowSetup setup;
    setup.iniPath = depot::IniPath();
    setup.version = version;
    setup.startTime = startTime;
    setup.repaint = &repaint;
    setup.quit = &quit;
    if (const char* line = sk::CrashFilterLogLine(filter)) setup.startedLine = line;
    sk::window::WindowProgram program = depot::MakeWindowProgram(setup);
    runWindow(&program, argc, argv);
    // Other threads may still ask for a repaint, so the window's callback is replaced by an empty
    // one once the window has ended.
    depot::SetRepaintMainWindow(nullptr);
    return 0;
}
