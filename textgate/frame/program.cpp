#include "textgate/frame/program.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "textgate/engine/gsm_ports.h"

namespace textgate {

namespace w = sk::window;

namespace {

constexpr std::uint32_t kLampBlue = 0x0000FF;
constexpr std::uint32_t kLampYellow = 0xFFFF00;

using Kind = w::SettingField::Kind;

w::SettingField Text(const char* key, const char* label, std::string* value, Kind kind = Kind::Text) {
    w::SettingField f;
    f.kind = kind;
    f.key = key;
    f.label = label;
    f.maxLength = 1023;
    f.get = [value] { return *value; };
    f.set = [value](const std::string& v) { *value = v; };
    return f;
}

w::SettingField Number(const char* key, const char* label, int* value) {
    w::SettingField f;
    f.kind = Kind::Number;
    f.key = key;
    f.label = label;
    f.get = [value] { return std::to_string(*value); };
    f.set = [value](const std::string& v) { *value = w::ParseUnsignedField(v); };
    return f;
}

std::string SystemVersionLine() {
    struct utsname name {};
    int major = 0, minor = 0;
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%d.%d", &major, &minor);
    char line[64];
    std::snprintf(line, sizeof line, "Linux v.%d.%d", major, minor);
    return line;
}

std::string ProgramVersionLine(const std::optional<sk::FileVersion>& version) {
    if (!version)
        return "SMS модуль v.%02d.%02d.%03d";
    char line[128];
    std::snprintf(line, sizeof line, "SMS модуль v.%02d.%02d.%03d", version->major, version->minor,
                  version->build);
    return line;
}

}  // namespace

TextgateSettings& Settings() {
    static TextgateSettings settings;
    return settings;
}

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string IniPath() {
    return ProgramFolder() + "/k_textgate.ini";
}

std::string VersionText(const std::optional<sk::FileVersion>& version) {
    if (!version)
        return "1.0";
    return std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
           std::to_string(version->build);
}

std::string WindowTitle(const std::string& version) {
    return "K_TEXTGATE DORVIK модуль " + version;
}

bool ProgramStart() {
    GSMPorts& engine = Engine();
    engine.Settings = Settings();
    return engine.Start();
}

void ProgramStop() {
    Engine().Stop();
}

sk::ServiceDefinition TextgateService() {
    sk::ServiceDefinition service;
    service.name = "k_textgate";
    service.displayName = "Dorvik: SMS server";
    service.iniFile = "k_textgate.ini";
    service.start = [] {
        if (ProgramStart())
            return true;
        sk::WriteLog("PROGRAM: class init error/StartServiceThread", 1);
        ProgramStop();
        return false;
    };
    service.requestStop = [] { Engine().RequestStop(); };
    service.stop = [] {
        sk::WriteLog("PROGRAM: program exit/KillService", 1);
        ProgramStop();
    };
    return service;
}

w::StatusPicture TextgateStatus() {
    w::StatusPicture p;
    p.width = 411;
    p.height = 350;
    auto text = [&](int x, int y, std::uint32_t rgb, const char* t) {
        w::StatusItem i;
        i.kind = w::StatusItem::Kind::Text;
        i.x = x;
        i.y = y;
        i.rgb = rgb;
        i.text = t;
        p.items.push_back(i);
    };
    auto bar = [&](int x, int y, int x2, int y2, int corner, std::uint32_t rgb) {
        w::StatusItem i;
        i.kind = w::StatusItem::Kind::Bar;
        i.x = x;
        i.y = y;
        i.x2 = x2;
        i.y2 = y2;
        i.corner = corner;
        i.rgb = rgb;
        p.items.push_back(i);
    };
    text(200, 0, 0x000000, "Порты");
    const std::vector<Lamp> lamps = Engine().Lamps(8);
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        std::uint32_t rgb = kLampBlue;
        switch (lamps[i]) {
            case Lamp::kEmpty:
                rgb = kLampBlue;
                break;
            case Lamp::kClosed:
                rgb = w::kLampRed;
                break;
            case Lamp::kNotReady:
                rgb = kLampYellow;
                break;
            case Lamp::kReady:
                rgb = w::kLampGreen;
                break;
        }
        const int x = 200 + 25 * static_cast<int>(i);
        bar(x, 20, x + 20, 40, 3, rgb);
    }
    const std::uint32_t sql = Engine().DatabaseLampOn() ? w::kLampGreen : w::kLampRed;
    text(200, 50, sql, "SQL сервер");
    bar(200, 70, 400, 90, 5, sql);
    return p;
}

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    TextgateSettings& s = Settings();
    w::WindowProgram p;
    p.windowName = "K_TEXTGATE DORVIK модуль";
    p.version = VersionText(setup.version);
    p.closeQuestion = "Закрыть программу?";
    p.closeCaption = "K_TEXTGATE DORVIK модуль";
    p.status = [] { return TextgateStatus(); };
    p.settingsMenu = "Настройки";
    p.settingsItem = "";
    p.aboutItem = "О программе";
    p.exitItem = "Выход";

    p.settingsTitle = "Настройки модуля DORVIK SMS";
    w::SettingGroup main;
    w::SettingField provider = Text("ADOProvider", "Поставщик ADO", &s.ADOProvider, Kind::Choice);
    // The providers of this platform: the two database backends.
    provider.choices = {"PostgreSQL", "SQLite"};
    main.fields = {
        Text("ADOServer", "Адрес сервера", &s.ADOServer),
        provider,
        Text("ADODatabase", "База данных", &s.ADODatabase),
        Text("ADOUserName", "Имя пользователя", &s.ADOUserName),
        Text("ADOPassword", "Пароль", &s.ADOPassword, Kind::Password),
        Number("GetNewSMSTimeInterval", "Интервал выборки SMS из БД", &s.GetNewSMSTimeInterval),
        Number("SMSinQueue", "Количество SMS в очереди модуля", &s.SMSinQueue),
        Number("ADOCommandTimeout", "Таймаут SQL запроса (сек)", &s.ADOCommandTimeout),
        Number("ADOConnectTimeout", "Таймаут подключения (сек)", &s.ADOConnectTimeout),
        Number("ADOCommandRepeateCount", "Повторов выполнения SQL запросов", &s.ADOCommandRepeateCount),
        Number("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
    };
    w::SettingGroup below;
    w::SettingField advanced;
    advanced.kind = Kind::Check;
    advanced.key = "AdvancedLog";
    advanced.label = "записывать расширенный лог файл";
    advanced.get = [&s] { return std::string(s.AdvancedLog != 0 ? "1" : "0"); };
    advanced.set = [&s](const std::string& v) { s.AdvancedLog = v == "1" ? 1 : 0; };
    w::SettingField netExcept;
    netExcept.kind = Kind::Check;
    netExcept.key = "NETEXCEPT";
    netExcept.label = "отключить детализацию ошибок при падении модуля";
    netExcept.get = [&s] { return std::string(s.NETEXCEPT ? "1" : "0"); };
    netExcept.set = [&s](const std::string& v) { s.NETEXCEPT = v == "1"; };
    below.fields = {advanced, netExcept};
    p.settingsGroups = {main, below};
    const std::string iniPath = setup.iniPath;
    p.saveSettings = [iniPath] { TextgateSaveIni(iniPath, Settings()); };

    p.aboutTitle = "О программе";
    p.aboutLines = {"SMS модуль для программного комплекса DORVIK", SystemVersionLine(),
                    ProgramVersionLine(setup.version)};

    p.start = [] { return ProgramStart(); };
    p.requestStop = [] { Engine().RequestStop(); };
    p.stop = [] { ProgramStop(); };
    p.clearStopRequest = [] { Engine().ClearStopRequest(); };
    p.serverThreadBegins = [] { sk::PrepareCrashStackForThread(); };
    p.log = [](const std::string& line, int level) { sk::WriteLog(line, level); };
    p.startFailedLine = "PROGRAM: class init error/WinMain";
    p.restartLine = "PROGRAM: restart object";
    p.exitLine = "PROGRAM: program exit/WinMain";
    p.startedLine = setup.startedLine;
    p.repaint = setup.repaint;
    p.quit = setup.quit;
    if (w::ThreadHook* hook = setup.repaint) {
        Engine().SetRepaint([hook] { hook->Request(); });
        sk::Sql().SetRepaint([hook] { hook->Request(); });
    }
    return p;
}

}  // namespace textgate
