// k_mobgate: the drivers' server. Without arguments it runs until SIGTERM or SIGINT.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "mobgate/frame/process.h"
#include "mobgate/frame/server.h"
#include "mobgate/frame/settings.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

#ifndef DORVIK_VERSION
#define DORVIK_VERSION "1.6.2.0"
#endif

[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" DORVIK_VERSION;

namespace {

char g_crashLogPath[4096];

void OnCrash(const sk::CrashInfo& crash) { sk::WriteCrashLog(g_crashLogPath, "k_mobgate crashed", crash); }

}  // namespace

int main(int argc, char** argv) {
    // The log and the ini file live beside the program.
    const std::string folder = mobgate::ProgramFolder();
    if (::chdir(folder.c_str()) != 0) std::perror("chdir");

    sk::FileVersion v;
    if (sk::GetFileVersion(folder + "/k_mobgate", v))
        mobgate::VersionText() = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                 std::to_string(v.build) + "." + std::to_string(v.revision);

    mobgate::ReadIniFile(mobgate::IniPath(), mobgate::Settings());

    bool crashFilter = false;
    if (!mobgate::Settings().NETEXCEPT) {
        std::snprintf(g_crashLogPath, sizeof g_crashLogPath, "%s/k_mobgate_crash.log", folder.c_str());
        crashFilter = sk::SetCrashHandlerFilter(OnCrash);
    }

    if (argc > 1) {
        // Service control (install, start, stop, run under systemd) is a separate tool.
        std::fprintf(stderr, "Usage: k_mobgate\n  runs the drivers' server until SIGTERM or SIGINT\n");
        return 0;
    }
    if (const char* bind = std::getenv("DORVIK_BIND_ADDRESS"); bind && *bind) mobgate::Server().bindAddress = bind;

    // SIGTERM and SIGINT reach one watcher thread instead of interrupting whatever runs.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::atomic<bool> quit{false};
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        quit = true;
        // The stop event is made by the start-up: keep setting it until the program ends,
        // so a signal during the very first moments is not lost.
        while (!ended) {
            mobgate::RequestShutdown();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    if (!mobgate::ProgramStart()) {
        sk::WriteLog("PROGRAM: Initialization error class/WinMain", 1);
        mobgate::ProgramStop();
    } else {
        if (!mobgate::Settings().NETEXCEPT)
            sk::WriteLog(crashFilter ? "PROGRAM: SetCrashHandlerFilter!" : " PROGRAM: Unable to set crash filter!", 0);
        while (!quit) {
            if (dorvik::sys::Event* stop = mobgate::ShutdownEvent()) stop->Wait(200);
        }
        sk::WriteLog("PROGRAM: exit /WinMain", 1);
        mobgate::ProgramStop();
    }
    ended = true;
    if (!quit) {
        // The start failed on its own: wake the watcher.
        kill(getpid(), SIGTERM);
    }
    watcher.join();
    return 0;
}
