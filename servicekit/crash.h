// Crash handler: on a fatal signal a module's callback writes its crash log, then the
// signal goes on to whatever the process had before, so it still dies (and dumps core)
// as it would have without us.
#pragma once

#include <csignal>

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

}  // namespace sk
