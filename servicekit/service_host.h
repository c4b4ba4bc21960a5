// The host of the three services (k_mobgate, k_depot, k_textgate). A service declares what
// is its own, its names, its settings table, its window's lamps and dialog, and its
// engine's start and stop, and its main() is one call:
//
//     const sk::ServiceProgram& MyProgram() {
//         static const sk::ServiceProgram program{
//             .name = "k_mine",
//             .displayName = "Dorvik: my server",
//             .versionText = &VersionText(),
//             .settings = sk::SettingsOf(SettingsTable(), Settings()),
//             .engine = {ProgramStart, RequestShutdown, ProgramStop, ClearShutdownRequest},
//             .window = {DescribeWindow, "My module", "PROGRAM: error init/WinMain", "PROGRAM: exit
//             /WinMain"},
//         };
//         return program;
//     }
//     int main(int argc, char** argv) { return sk::RunService(MyProgram(), argc, argv); }
//
// The host does the rest the same way for each: the program's folder (the current folder
// from then on), the version, the day log, the ini file beside the program, the crash
// report, the service commands (-install, -uninstall, -start, -stop, -service), and
// without an argument the window program, or without a display the same run without the
// window until SIGTERM or SIGINT.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/thread.h"
#include "servicekit/helpers.h"
#include "servicekit/service.h"
#include "servicekit/settings_table.h"
#include "servicekit/window/window_program.h"

namespace sk {

// What the window program is made with besides the service itself.
struct WindowSetup {
    std::string iniPath;                 // where the settings window saves
    std::optional<FileVersion> version;  // the program file's version, when it has one
    std::int64_t startTime = 0;          // steady seconds when the process began (the uptime)
    window::ThreadHook* repaint = nullptr;
    window::ThreadHook* quit = nullptr;
    std::string startedLine;  // the crash filter's line, logged once started
};

// The settings in memory and the ini file beside the program.
struct ServiceSettings {
    std::function<bool(const std::string& path)> load;  // false: no file
    std::function<void(const std::string& path)> save;
    // What the file holds that does not fit, one text a key (IniTable::Check).
    std::function<std::vector<std::string>(const std::string& path)> check;
    std::function<int()> advancedLog;
    std::function<bool()> netExcept;
};

// Settings held in `settings` and kept in the ini file by `table`; S has the members
// AdvancedLog and NETEXCEPT. Both must outlive the program.
template <class S>
ServiceSettings SettingsOf(const IniTable<S>& table, S& settings) {
    return {[&table, &settings](const std::string& path) { return table.Load(path, settings); },
            [&table, &settings](const std::string& path) { table.Save(path, settings); },
            [&table](const std::string& path) { return table.Check(path); },
            [&settings] { return static_cast<int>(settings.AdvancedLog); },
            [&settings] { return static_cast<bool>(settings.NETEXCEPT); }};
}

// The engine. start returns false when start-up failed (stop runs either way);
// requestStop comes from any thread, also before start has made what it stops;
// clearStopRequest forgets such a request before a restart.
struct ServiceEngine {
    std::function<bool()> start;
    std::function<void()> requestStop;
    std::function<void()> stop;
    std::function<void()> clearStopRequest;
};

// The window's own: names, menus, the status picture with its lamps, the settings
// dialog's title and groups and the About window's title (describe); the About window's
// first line; the day log's lines when the start fails and when the program ends.
struct ServiceWindow {
    std::function<void(window::WindowProgram& program, const WindowSetup& setup)> describe;
    std::string aboutText;
    std::string startFailedLine;  // "PROGRAM: Initialization error class/WinMain"
    std::string exitLine;         // "PROGRAM: exit /WinMain"
};

// A service: what is its own, declared in this order.
struct ServiceProgram {
    // "k_mobgate": the program file; its ini file, day log, crash dump and service unit
    // are named after it.
    std::string name;
    std::string displayName;  // the service unit's description: "Dorvik: JAVA server"

    // The version block read as "%d.%d.%d", or with the revision too (versionParts 4),
    // into *versionText; the window's title and the start's log line show it.
    std::string* versionText = nullptr;
    int versionParts = 3;
    // The About window's and the crash dialog's module line, filled with major, minor and
    // build.
    const char* versionLine = "Модуль Java сервер v.%02d.%02d.%03d";

    // The host opens the day log before it reads the ini file; false: the engine's start
    // opens it and its stop closes it.
    bool logFromStart = true;
    // Logged, followed by the ini file's path, when there is no ini file; empty: nothing.
    std::string noIniLine{};

    ServiceSettings settings{};
    ServiceEngine engine{};
    // The address of DORVIK_BIND_ADDRESS for the service's ports; empty: it listens on none.
    std::function<void(const std::string& address)> bindAddress{};
    // Where the engine's threads ask for a repaint of the window (nullptr: nowhere).
    std::function<void(std::function<void()> repaint)> setRepaint{};
    ServiceWindow window{};
};

// A start that cannot go on, and why (what a setting must be): the day log's line and the
// same on standard error, where whoever started the program sees it.
void ReportStartProblem(const std::string& text);

// Settings that do not fit, found by the start (those the database holds): each is told as
// "setting " and the text, then that the program does not start, and the process is to end
// with 2. True when there are none.
bool SettingsFit(const std::vector<std::string>& problems);

// Runs the program: a service command, the service itself, or the window program; the
// process's exit code: 2 when the settings file holds a value that does not fit, 1 when the
// start failed.
int RunService(const ServiceProgram& service, int argc, char** argv);

// How long the end of a program waits for its threads (ThreadPresence) once its engine has
// stopped, before it leaves without destroying its static objects under them.
inline constexpr int kThreadsEndMs = 10000;
// Ends the program with `rc` once its threads have ended; a thread that does not end in
// kThreadsEndMs is told (day log `logPath` and standard error), and the process then leaves
// at once (_exit) rather than destroy its static objects under that thread.
int EndWhenThreadsEnded(int rc, const std::string& logPath, int waitMs = kThreadsEndMs);
// Leaves the process at once with `rc`, after `line` in the day log and on standard error:
// for a stop that cannot wait out a thread of its own, whose objects the cleanup would free.
[[noreturn]] void LeaveNow(const std::string& line, int rc);
// A stop's wait for one of its threads: 2000 ms and 2000 ms more, as the stops are
// specified; then `overrunLine` is logged and the wait goes on up to `overrunMs` more. A
// thread that has not ended by then ends the process (LeaveNow): what the stop would free
// next is still in its hands. True when it ended in the first 4 s.
inline constexpr int kStopOverrunMs = 20000;
bool AwaitThreadOrLeave(dorvik::sys::Thread& thread, const std::string& overrunLine, const std::string& name,
                        int overrunMs = kStopOverrunMs);

// The service commands' view of the program (the ini file handed to the service's account).
ServiceDefinition ServiceCommands(const ServiceProgram& service);

// The window program of the service: its own description, the About window's version
// lines, the settings' save, the engine's start and stop and the day log's lines.
window::WindowProgram MakeWindowProgram(const ServiceProgram& service, const WindowSetup& setup);

// The folder of the running program ("." when it cannot be told).
std::string ProgramFolder();

// "%d.%d.%d" of major, minor and build, with "." and the revision when parts is 4.
std::string VersionText(const FileVersion& version, int parts);

}  // namespace sk
