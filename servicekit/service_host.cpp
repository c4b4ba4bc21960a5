#include "servicekit/service_host.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <strings.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/ini_file.h"
#include "platform/sys/memory.h"
#include "platform/sys/thread.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"
#include "servicekit/window/stop_signals.h"

namespace sk {

namespace {

// Runs the engine without a window until a stop signal, with the window program's lines.
// A start that failed ends the process with 1, unless a stop signal came meanwhile.
int RunWithoutWindow(const ServiceProgram& service, CrashFilter filter) {
    window::StopSignals signals(nullptr, service.engine.requestStop);
    if (!service.engine.start()) {
        WriteLog(service.window.startFailedLine, 1);
        service.engine.stop();
        return signals.Stopped() ? 0 : StartRefusedForSettings() ? 2 : 1;
    }
    if (const char* line = CrashFilterLogLine(filter))
        WriteLog(line, 0);
    signals.Wait();
    WriteLog(service.window.exitLine, 1);
    service.engine.stop();
    return 0;
}

}  // namespace

void ReportStartProblem(const std::string& text) {
    WriteLog("PROGRAM: " + text, 0);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

bool SettingsFit(const std::vector<std::string>& problems) {
    if (problems.empty())
        return true;
    for (const std::string& p : problems) ReportStartProblem("setting " + p);
    ReportStartProblem("the settings do not fit, the program does not start");
    MarkStartRefusedForSettings();
    return false;
}

// The settings file's values that do not fit; each is told, and the start is refused.
bool SettingsFit(const ServiceSettings& settings, const std::string& iniPath) {
    // A file that is no ini file would leave every setting at its built-in value, and the
    // program would only say later that the database refused an empty login.
    if (const std::string problem = dorvik::sys::IniFile(iniPath).Problem(); !problem.empty()) {
        ReportStartProblem("the settings file " + iniPath + " could not be read: " + problem +
                           "; the program does not start");
        MarkStartRefusedForSettings();
        return false;
    }
    return !settings.check || SettingsFit(settings.check(iniPath));
}

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return ".";
    const std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string VersionText(const FileVersion& version, int parts) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.build);
    if (parts >= 4)
        text += "." + std::to_string(version.revision);
    return text;
}

ServiceDefinition ServiceCommands(const ServiceProgram& service) {
    ServiceDefinition commands;
    commands.name = service.name;
    commands.displayName = service.displayName;
    commands.iniFile = service.name + ".ini";
    commands.start = service.engine.start;
    // On SIGTERM at once, also before the start has made what it stops.
    commands.requestStop = service.engine.requestStop;
    commands.stop = service.engine.stop;
    return commands;
}

window::WindowProgram MakeWindowProgram(const ServiceProgram& service, const WindowSetup& setup) {
    window::WindowProgram p;
    if (service.versionText)
        p.version = *service.versionText;
    service.window.describe(p, setup);
    const std::string iniPath = setup.iniPath;
    p.saveSettings = [save = service.settings.save, iniPath] { save(iniPath); };
    p.aboutLines = {service.window.aboutText, window::SystemVersionLine(),
                    window::ProgramVersionLine(setup.version, service.versionLine)};

    // A restart after the settings window saved checks the file as a start does.
    p.start = [start = service.engine.start, settings = service.settings, iniPath] {
        return SettingsFit(settings, iniPath) && start();
    };
    p.requestStop = service.engine.requestStop;
    p.stop = service.engine.stop;
    p.clearStopRequest = service.engine.clearStopRequest;
    p.serverThreadBegins = [] { PrepareCrashStackForThread(); };
    p.log = [](const std::string& line, int level) { WriteLog(line, level); };
    p.startFailedLine = service.window.startFailedLine;
    p.exitLine = service.window.exitLine;
    p.startedLine = setup.startedLine;
    p.repaint = setup.repaint;
    p.quit = setup.quit;
    if (window::ThreadHook* hook = setup.repaint; hook != nullptr && service.setRepaint)
        service.setRepaint([hook] { hook->Request(); });
    return p;
}

void LeaveNow(const std::string& line, int rc) {
    WriteLog("PROGRAM: " + line, 0);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    std::fflush(nullptr);
    ::_exit(rc);
}

bool AwaitThreadOrLeave(dorvik::sys::Thread& thread, const std::string& overrunLine, const std::string& name,
                        int overrunMs) {
    if (thread.Join(2000) || thread.Join(2000))
        return true;
    WriteLog(overrunLine, 0);
    if (thread.Join(overrunMs))
        return false;
    LeaveNow(name + " still running " + std::to_string((4000 + overrunMs) / 1000) +
                 " s after the stop began: the process leaves without its cleanup",
             1);
}

int EndWhenThreadsEnded(int rc, const std::string& logPath, int waitMs) {
    const std::vector<std::string> running = dorvik::sys::AwaitLiveThreads(waitMs);
    if (running.empty())
        return rc;
    std::string names;
    for (const std::string& n : running) names += (names.empty() ? "" : ", ") + n;
    if (!GlobalLog().IsOpen())
        GlobalLog().Open(logPath);
    LeaveNow(std::to_string(running.size()) + " thread(s) still running at the end (" + names +
                 "): the process leaves without its cleanup",
             rc);
}

namespace {

int RunServiceOnce(const ServiceProgram& service, int argc, char** argv) {
    const std::int64_t startTime = SteadySeconds();
    // The ini file, the day log and whatever else the service keeps live beside the program,
    // or in the folder DORVIK_STATE_DIR names; what it was built with stays beside it.
    const std::string programFolder = ProgramFolder();
    if (const std::string problem = dorvik::sys::StateFolderProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s: %s, the program does not start\n", service.name.c_str(), problem.c_str());
        return 2;
    }
    const std::string folder = dorvik::sys::StateFolder(programFolder);
    if (::chdir(folder.c_str()) != 0)
        std::perror("chdir");

    std::optional<FileVersion> version;
    if (FileVersion v; GetFileVersion(programFolder + "/" + service.name, v)) {
        version = v;
        if (service.versionText)
            *service.versionText = VersionText(v, service.versionParts);
    }
    if (service.logFromStart)
        GlobalLog().Open(folder + "/" + service.name + ".log");
    const std::string iniPath = folder + "/" + service.name + ".ini";
    if (!service.settings.load(iniPath) && !service.noIniLine.empty())
        WriteLog(service.noIniLine + iniPath, 0);
    SetAdvancedLog(service.settings.advancedLog());

    CrashReportSettings crash;
    crash.folder = folder;
    crash.moduleName = service.name;
    crash.netExcept = service.settings.netExcept();
    const CrashFilter filter = InstallCrashReport(crash);

    // The program runs (as a service, or with or without the window) only on settings that fit.
    const bool runs = argc < 2 || argv[1] == nullptr || ::strcasecmp(argv[1], "-service") == 0;
    if (runs && ((service.settings.check && !service.settings.check(iniPath).empty()) ||
                 !dorvik::sys::IniFile(iniPath).Problem().empty())) {
        if (!GlobalLog().IsOpen())
            GlobalLog().Open(folder + "/" + service.name + ".log");
        SettingsFit(service.settings, iniPath);
        GlobalLog().Close();
        return 2;
    }
    const int rc = ServiceCommandLine(argc, argv, ServiceCommands(service));
    if (rc != -1) {
        GlobalLog().Close();
        return rc;
    }
    if (const char* bind = std::getenv("DORVIK_BIND_ADDRESS"); bind && *bind && service.bindAddress) {
        // An address that does not parse must not silently become every address.
        in_addr parsed{};
        if (::inet_pton(AF_INET, bind, &parsed) != 1) {
            const std::string line = std::string("PROGRAM: DORVIK_BIND_ADDRESS=") + bind +
                                     " is no IPv4 address, the service does not start";
            if (!GlobalLog().IsOpen())
                GlobalLog().Open(folder + "/" + service.name + ".log");
            WriteLog(line, 0);
            std::fprintf(stderr, "%s: %s\n", service.name.c_str(), line.c_str());
            GlobalLog().Close();
            return 1;
        }
        service.bindAddress(bind);
    }

    // A service reads its caches again all day: thousands of rows taken and dropped every few
    // seconds. With glibc's own thresholds each read's memory went back to the system once
    // freed and faulted in anew on the next: two thirds of a drivers' refresh, where a page
    // fault is dear. What it keeps stays bounded by its own largest reads.
    dorvik::sys::KeepFreedMemory();
    if (!window::DisplayAvailable()) {
        std::fprintf(stderr, "%s: no display, running without the window\n", service.name.c_str());
        return RunWithoutWindow(service, filter);
    }
    std::string error;
    const window::RunWindowProgramFn runWindow = window::LoadWindowModule(programFolder, error);
    if (runWindow == nullptr) {
        std::fprintf(stderr, "%s: the window cannot be shown (%s), running without it\n",
                     service.name.c_str(), error.c_str());
        return RunWithoutWindow(service, filter);
    }
    // A crash offers its dialog through a program of its own: nothing can be drawn inside
    // the crashed process.
    const std::string crashDialog = programFolder + "/dorvik_crash_dialog";
    if (!crash.netExcept && ::access(crashDialog.c_str(), X_OK) == 0) {
        crash.dialogHelper = {crashDialog, service.name,
                              window::ProgramVersionLine(version, service.versionLine)};
        InstallCrashReport(crash);
    }

    window::ThreadHook repaint;
    window::ThreadHook quit;
    window::StopSignals signals(&quit, service.engine.requestStop);
    WindowSetup setup;
    setup.iniPath = iniPath;
    setup.version = version;
    setup.startTime = startTime;
    setup.repaint = &repaint;
    setup.quit = &quit;
    if (const char* line = CrashFilterLogLine(filter))
        setup.startedLine = line;
    window::WindowProgram program = MakeWindowProgram(service, setup);
    runWindow(&program, argc, argv);
    // The engine's threads have ended: nothing asks for a repaint any more.
    if (service.setRepaint)
        service.setRepaint(nullptr);
    GlobalLog().Close();
    return 0;
}

}  // namespace

int RunService(const ServiceProgram& service, int argc, char** argv) {
    const int rc = RunServiceOnce(service, argc, argv);
    // Static objects are destroyed once main returns: no thread of the program may still
    // run then.
    return EndWhenThreadsEnded(rc, ProgramFolder() + "/" + service.name + ".log");
}

}  // namespace sk
