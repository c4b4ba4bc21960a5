// Settings-window fields bound to a service's settings in memory: a text (or password,
// or drop-down) field, an unsigned number and a check box; and the About window's lines
// of the system's and the program's versions.
#pragma once

#include <sys/utsname.h>

#include <cstdio>
#include <optional>
#include <string>

#include "servicekit/helpers.h"
#include "servicekit/window/window_program.h"

namespace sk::window {

inline SettingField TextSetting(const char* key, const char* label, int maxLength, std::string* value,
                                SettingField::Kind kind = SettingField::Kind::Text) {
    SettingField f;
    f.kind = kind;
    f.key = key;
    f.label = label;
    f.maxLength = maxLength;
    f.get = [value] { return *value; };
    f.set = [value](const std::string& v) { *value = v; };
    return f;
}

inline SettingField NumberSetting(const char* key, const char* label, int* value, const char* note = "") {
    SettingField f;
    f.kind = SettingField::Kind::Number;
    f.key = key;
    f.label = label;
    f.note = note;
    f.get = [value] { return std::to_string(*value); };
    f.set = [value](const std::string& v) { *value = ParseUnsignedField(v); };
    return f;
}

inline SettingField CheckSetting(const char* key, const char* label, bool* value) {
    SettingField f;
    f.kind = SettingField::Kind::Check;
    f.key = key;
    f.label = label;
    f.get = [value] { return std::string(*value ? "1" : "0"); };
    f.set = [value](const std::string& v) { *value = v == "1"; };
    return f;
}

// "Linux v.%d.%d" of the kernel's release, in place of the Windows version line.
inline std::string SystemVersionLine() {
    struct utsname name {};
    int major = 0;
    int minor = 0;
    if (::uname(&name) == 0) std::sscanf(name.release, "%d.%d", &major, &minor);
    char line[64];
    std::snprintf(line, sizeof line, "Linux v.%d.%d", major, minor);
    return line;
}

// The About window's module line, "Модуль Java сервер v.%02d.%02d.%03d" filled with
// major, minor and build; the format unfilled without a version.
inline std::string ProgramVersionLine(const std::optional<sk::FileVersion>& version) {
    if (!version) return "Модуль Java сервер v.%02d.%02d.%03d";
    char line[128];
    std::snprintf(line, sizeof line, "Модуль Java сервер v.%02d.%02d.%03d", version->major, version->minor,
                  version->build);
    return line;
}

}  // namespace sk::window
