// The Qt-free side of the window program: the status picture's layout, the settings
// fields' number rule, and finding the window module.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "servicekit/window/window_program.h"

namespace sk::window {

std::string UptimeText(std::int64_t upSeconds) {
    if (upSeconds < 0)
        upSeconds = 0;
    const std::int64_t hours = upSeconds / 3600;
    const std::int64_t minutes = (upSeconds % 3600) / 60;
    return std::to_string(hours) + ":" + std::to_string(minutes);
}

StatusPicture StandardStatus(bool databaseUp, int connections, std::int64_t upSeconds) {
    StatusPicture picture;
    const std::uint32_t lamp = databaseUp ? kLampGreen : kLampRed;
    picture.Bar(300, 60, 400, 80, 5, lamp);
    picture.Text(220, 60, lamp, "SQL Server");
    picture.Text(220, 100, lamp, "Connections:" + std::to_string(connections));
    picture.Text(220, 20, lamp, UptimeText(upSeconds));
    return picture;
}

int ParseUnsignedField(const std::string& text) {
    if (text.empty() || text.size() > 10)
        return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    // Settings are 32-bit signed numbers: a larger one is no number for them.
    return value > 2147483647LL ? 0 : static_cast<int>(value);
}

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

RunWindowProgramFn LoadWindowModule(const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + kWindowModuleName;
    // Kept loaded until the process ends: the window's code may still run in exit handlers.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        error = reason ? reason : path;
        return nullptr;
    }
    auto* fn = reinterpret_cast<RunWindowProgramFn>(::dlsym(module, kRunWindowProgramSymbol));
    if (fn == nullptr) {
        const char* reason = ::dlerror();
        error = reason ? reason : kRunWindowProgramSymbol;
        return nullptr;
    }
    return fn;
}

}  // namespace sk::window
