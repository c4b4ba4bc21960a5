// Load-time set-up and the exported entry point of libk_cartograph.so.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cartograph/k_cartograph.h"
#include "cartograph/requests.h"
#include "cartograph/settings.h"
#include "platform/sys/ini_file.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"

namespace {

// Found by sk::GetFileVersion in the library file, for the crash log.
[[gnu::used]] const char kFileVersionMarker[] = "DORVIK_FILE_VERSION=" K_CARTOGRAPH_VERSION ".0";

// Written once while the library loads, before any caller can reach K_PROCESS_DATA.
// Plain arrays, so no C++ initialiser of this file can run after the load function and
// wipe them.
char g_settingsPath[PATH_MAX];
bool g_ready = false;
// The crash callback may not allocate, so its path and header are prepared here.
char g_crashLogPath[PATH_MAX];
char g_crashHeader[PATH_MAX + 64];

void CrashCallback(const sk::CrashInfo& crash) {
    sk::WriteCrashLog(g_crashLogPath, g_crashHeader, crash);
}

[[gnu::constructor]] void OnLibraryLoad() {
    std::string libraryPath;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&OnLibraryLoad), &self) != 0 && self.dli_fname != nullptr) {
        char resolved[PATH_MAX];
        libraryPath = realpath(self.dli_fname, resolved) != nullptr ? resolved : self.dli_fname;
    }
    const auto slash = libraryPath.rfind('/');
    // Without a path of our own (never seen in practice) the settings and the crash log
    // fall back to the current folder.
    const std::string folder = slash == std::string::npos ? "." : libraryPath.substr(0, slash);

    const std::string module =
        slash == std::string::npos ? "libk_cartograph.so" : libraryPath.substr(slash + 1);
    sk::FileVersion version;
    if (sk::GetFileVersion(libraryPath, version)) {
        std::snprintf(g_crashHeader, sizeof g_crashHeader, "%s %d.%d.%d.%d", module.c_str(), version.major,
                      version.minor, version.build, version.revision);
    } else {
        std::snprintf(g_crashHeader, sizeof g_crashHeader, "%s", module.c_str());
    }
    // Its settings and crash log live with the settings of the program that loaded it.
    const std::string state = dorvik::sys::StateFolder(folder);
    std::snprintf(g_settingsPath, sizeof g_settingsPath, "%s/k_cartograph.ini", state.c_str());
    std::snprintf(g_crashLogPath, sizeof g_crashLogPath, "%s/crash.log", state.c_str());

    // A shared object cannot make dlopen fail; without its crash handler the library
    // answers nothing instead, as if it had not been loaded.
    g_ready = sk::SetCrashHandlerFilter(CrashCallback);
}

}  // namespace

int K_PROCESS_DATA(const char* request, int /*requestSize*/, char* answer, int answerSize) {
    if (!g_ready || answer == nullptr || answerSize <= 0)
        return 0;
    try {
        // The settings are read on every accepted request, so an office's change of
        // service hosts applies without restarting the program that loaded us.
        const auto reply =
            cartograph::HandleRequest(request, [] { return cartograph::LoadSettings(g_settingsPath); });
        // A reply that does not fit whole is not written at all: a cut JSON text would
        // read as a different answer, or as none.
        if (!reply || reply->size() >= static_cast<std::size_t>(answerSize))
            return 0;
        std::memcpy(answer, reply->c_str(), reply->size() + 1);
        return static_cast<int>(reply->size());
    } catch (...) {
        // Nothing may unwind into a C caller.
        return 0;
    }
}
