// Crash handler: on a fatal signal a module's callback writes its crash log, then the
// signal goes on to whatever the process had before, so it still dies (and dumps core)
// as it would have without us.
//
// The services install the full report at the start of main(), before anything else:
//
//     sk::CrashReportSettings crash;
//     crash.folder = programFolder;          // crash_YYYY_MM_DD.log and the dump go here
//     crash.moduleName = "k_mobgate";        // names the dump file
//     crash.netExcept = settings.NETEXCEPT;  // set: nothing is installed
//     crash.dialogHelper = {...};            // window mode only, see below
//     const sk::CrashFilter filter = sk::InstallCrashReport(crash);
//     ... once the day log is open:
//     if (const char* line = sk::CrashFilterLogLine(filter)) sk::WriteLog(line, 0);
#pragma once

#include <csignal>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

// The fatal signal as the kernel delivered it to the crashing thread.
struct CrashInfo {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const void* context = nullptr;
};

// Runs inside the signal handler on the crashing thread: async-signal-safe calls only
// (no allocation, no locks, no stdio). Prepare paths and texts before installing it.
using CrashCallback = void (*)(const CrashInfo& crash);

// Stores the callback (a later call replaces it) and, on the first call, installs the
// handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. A signal for which the host
// program already set up a handler (or ignores) keeps it untouched: a library must not
// take crash handling away from the program that loaded it.
// False, installing nothing, when the callback is not code of a loaded module.
bool SetCrashHandlerFilter(CrashCallback callback);

// Appends one report to the file at path: the local time as "%d.%m.%Y %H:%M:%S", a
// blank and the header, then the signal with its fault address and the back-trace.
// Async-signal-safe; false when the file cannot be opened.
bool WriteCrashLog(const char* path, const char* header, const CrashInfo& crash);

// --- The services' crash report -------------------------------------------------------
//
// On a fatal signal (SEGV, BUS, FPE, ILL, ABRT) the report:
// 1. appends to the crash log <folder>/crash_YYYY_MM_DD.log (the local day): the time
//    stamp immediately followed by 44 "=" characters, the fault reason, and one line per
//    frame of the faulting thread's call stack, each stamped;
// 2. writes the dump file <folder>/<module>DDMMYYYY_HH-MM-SS.DMP: the text in place of a
//    minidump (see ParseCrashDump), with the signal, the fault address, the registers,
//    the call stack and the memory map; when it cannot be written the crash log says so;
// 3. ends the process (exit code 128 + the signal), or, in window mode, lets the
//    operator choose through the dialog helper.
struct CrashReportSettings {
    std::string folder;      // the program's folder
    std::string moduleName;  // "k_mobgate": the program's name in the reason and the dump name
    bool netExcept = false;  // the ini setting NETEXCEPT: set, nothing is installed
    // Window mode: a program (path first, then its arguments) started after the report
    // is written, with the dump file's path appended; it shows the crash dialog from the
    // dump (no window can be drawn inside the crashed process). Its exit code is the
    // operator's choice: 1 "Отладка" passes the fault on to the system (core dump,
    // debugger); 0 "Закрыть", or a helper that cannot run, ends the process. Empty
    // (service mode): the process ends.
    std::vector<std::string> dialogHelper;
};

enum class CrashFilter { Installed, NotInstalled, Disabled };

// Prepares every path and text the report needs (no allocation happens at crash time)
// and installs the handler; Disabled, installing nothing, with netExcept.
CrashFilter InstallCrashReport(const CrashReportSettings& settings);

// Gives the calling thread a stack of its own for the report, so that a thread whose
// stack has run out is still reported. InstallCrashReport does it for the thread that
// calls it (the main thread); the services' other threads call it as they begin. The
// stack is released when the thread ends.
void PrepareCrashStackForThread();

// The day log line on the filter: "PROGRAM: SetCrashHandlerFilter!" or
// " PROGRAM: Unable to set crash filter!" (level 0); nullptr when disabled.
const char* CrashFilterLogLine(CrashFilter filter);

// The name of a fault: "EXCEPTION_ACCESS_VIOLATION" for an invalid memory access and the
// other names of the same family; nullptr for a signal that is no fault.
const char* GetExceptionName(int signal, int code);

// Dump file status, as the crash dialog reports it.
enum CrashDumpStatus : int {
    kDumpWritten = 0,
    kDumpBadFileName = 3,
    kDumpCannotCreate = 4,
    kDumpWriteFailed = 5,
    kDumpNotTried = 8,
};

// What a crash dialog shows, read back from a dump file.
struct CrashDumpReport {
    std::string reason;
    std::string registers;
    std::vector<std::string> callStack;
};
bool ParseCrashDump(std::string_view text, CrashDumpReport& report);

}  // namespace sk
