// Settings-window fields bound to a service's settings in memory: a text (or password,
// or drop-down) field, an unsigned number and a check box; the connection's fields and the
// two log check boxes every service has; and the About window's lines of the system's and
// the program's versions.
#pragma once

#include <sys/utsname.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "servicekit/database_settings.h"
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

// A number shown as a check box: ticked when it is not 0, stored as 1 or 0.
inline SettingField LevelSetting(const char* key, const char* label, int* value) {
    SettingField f;
    f.kind = SettingField::Kind::Check;
    f.key = key;
    f.label = label;
    f.get = [value] { return std::string(*value != 0 ? "1" : "0"); };
    f.set = [value](const std::string& v) { *value = v == "1" ? 1 : 0; };
    return f;
}

// How many characters each connection field takes.
struct ConnectionLimits {
    int server = 1023;
    int provider = 31;
    int database = 127;
    int user = 31;
    int password = 31;
};

// The connection's five fields, as every service's settings window opens: the server, the
// provider (a drop-down of the given choices, any text may be typed), the database, the
// user and the password.
inline std::vector<SettingField> ConnectionFields(sk::DatabaseSettings& s, std::vector<std::string> providers,
                                                  const ConnectionLimits& limits = {}) {
    SettingField provider = TextSetting("ADOProvider", "Поставщик ADO", limits.provider, &s.ADOProvider,
                                        SettingField::Kind::Choice);
    provider.choices = std::move(providers);
    return {
        TextSetting("ADOServer", "Адрес сервера", limits.server, &s.ADOServer), provider,
        TextSetting("ADODatabase", "База данных", limits.database, &s.ADODatabase),
        TextSetting("ADOUserName", "Имя пользователя", limits.user, &s.ADOUserName),
        TextSetting("ADOPassword", "Пароль", limits.password, &s.ADOPassword, SettingField::Kind::Password)};
}

// The two check boxes below the groups: the extended log and no crash report.
inline SettingGroup LogGroup(int* advancedLog, bool* netExcept) {
    SettingGroup below;
    below.fields = {LevelSetting("AdvancedLog", "записывать расширенный лог файл", advancedLog),
                    CheckSetting("NETEXCEPT", "отключить детализацию ошибок при падении модуля", netExcept)};
    return below;
}

// "Linux v.%d.%d" of the kernel's release, in place of the Windows version line.
inline std::string SystemVersionLine() {
    struct utsname name {};
    int major = 0;
    int minor = 0;
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%d.%d", &major, &minor);
    char line[64];
    std::snprintf(line, sizeof line, "Linux v.%d.%d", major, minor);
    return line;
}

// The About window's module line: the format (three %d-like conversions, such as
// "Модуль Java сервер v.%02d.%02d.%03d") filled with major, minor and build; the format
// unfilled without a version.
inline std::string ProgramVersionLine(const std::optional<sk::FileVersion>& version, const char* format) {
    if (!version)
        return format;
    char line[256];
    std::snprintf(line, sizeof line, format, version->major, version->minor, version->build);
    return line;
}

}  // namespace sk::window
