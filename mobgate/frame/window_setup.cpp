#include "mobgate/frame/window_setup.h"

#include <sys/utsname.h>

#include <cstdio>

#include "mobgate/frame/process.h"
#include "mobgate/frame/server.h"
#include "mobgate/frame/settings.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"

namespace mobgate {

namespace w = sk::window;

namespace {

using Kind = w::SettingField::Kind;

w::SettingField Text(const char* key, const char* label, int maxLength, std::string* value,
                     Kind kind = Kind::Text) {
    w::SettingField f;
    f.kind = kind;
    f.key = key;
    f.label = label;
    f.maxLength = maxLength;
    f.get = [value] { return *value; };
    f.set = [value](const std::string& v) { *value = v; };
    return f;
}

w::SettingField Number(const char* key, const char* label, int* value, const char* note = "") {
    w::SettingField f;
    f.kind = Kind::Number;
    f.key = key;
    f.label = label;
    f.note = note;
    f.get = [value] { return std::to_string(*value); };
    f.set = [value](const std::string& v) { *value = w::ParseUnsignedField(v); };
    return f;
}

w::SettingField Check(const char* key, const char* label, bool* value) {
    w::SettingField f;
    f.kind = Kind::Check;
    f.key = key;
    f.label = label;
    f.get = [value] { return std::string(*value ? "1" : "0"); };
    f.set = [value](const std::string& v) { *value = v == "1"; };
    return f;
}

// The system's version in place of the Windows version line.
std::string SystemVersionLine() {
    struct utsname name {};
    int major = 0;
    int minor = 0;
    if (::uname(&name) == 0) std::sscanf(name.release, "%d.%d", &major, &minor);
    char line[64];
    std::snprintf(line, sizeof line, "Linux v.%d.%d", major, minor);
    return line;
}

}  // namespace

std::string ProgramVersionLine(const std::optional<sk::FileVersion>& version) {
    if (!version) return "Модуль Java сервер v.%02d.%02d.%03d";
    char line[128];
    std::snprintf(line, sizeof line, "Модуль Java сервер v.%02d.%02d.%03d", version->major, version->minor,
                  version->build);
    return line;
}

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    IniSettings& s = Settings();
    w::WindowProgram p;
    p.windowName = "Kelvor Dorvik Java Server";
    p.version = VersionText();
    p.closeQuestion = "Close the program?";
    p.settingsMenu = "Настройки";
    p.settingsItem = "Настройка сервера";
    p.aboutItem = "О программе";
    p.exitItem = "Выход";
    const std::int64_t started = setup.startTime;
    p.status = [started] {
        return w::StandardStatus(DatabaseLampOn(), Server().ConnectedDriversCount.load(),
                                 sk::SteadySeconds() - started);
    };

    p.settingsTitle = "Настройки модуля Dorvik Java";
    w::SettingGroup sql;
    sql.title = "Настройки подключения к SQL серверу";
    w::SettingField provider = Text("ADOProvider", "Поставщик ADO", 31, &s.ADOProvider, Kind::Choice);
    // The providers of this platform: the two database backends.
    provider.choices = {"SQLite", "PostgreSQL"};
    sql.fields = {
        Text("ADOServer", "Адрес сервера", 1023, &s.ADOServer),
        provider,
        Text("ADODatabase", "База данных", 127, &s.ADODatabase),
        Text("ADOUserName", "Имя пользователя", 31, &s.ADOUserName),
        Text("ADOPassword", "Пароль", 31, &s.ADOPassword, Kind::Password),
        Number("GetNewZakazTimeInterval", "Интервал выборки заказов (сек)", &s.GetNewZakazTimeInterval),
        Number("UpdateDriversTimeInterval", "Интервал выборки водителей (сек)", &s.UpdateDriversTimeInterval),
        Number("StatusDriversTimeInterval", "Интервал выборки стоянок (сек)", &s.StatusDriversTimeInterval),
        Number("DriverMessagesTimeInterval", "Интервал выборки сообщений (сек)", &s.DriverMessagesTimeInterval),
        Number("UpdateServerPropertiesInterval", "Интервал выборки настроек (сек)", &s.UpdateServerPropertiesInterval),
        Number("ADOCommandRepeateCount", "Повторов выполнения SQL запросов", &s.ADOCommandRepeateCount),
        Number("ADOCommandTimeout", "Таймаут ожидания выполнения SQL запроса (сек)", &s.ADOCommandTimeout),
        Number("ADOConnectTimeout", "Таймаут ожидания подключения к SQL серверу(сек)", &s.ADOConnectTimeout),
        Number("SQLReconnectTime", "Интервал переподключения к SQL Server (сек)", &s.SQLReconnectTime,
               "0 - отключить"),
        Number("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
    };
    w::SettingGroup net;
    net.title = "Настройки сетевых подключений";
    net.fields = {
        Number("Port", "Порт для входящих подключений от водителей", &s.Port),
        Number("NOOPINTERVAL", "Интервал отправки NOOP для поддержания соединения (сек)", &s.NOOPINTERVAL),
        Number("NOOPINTERVALCOUNT", "Пропущенных интервалов приема NOOP до разрыва соединения", &s.NOOPINTERVALCOUNT,
               "0 - отключить"),
        Number("SocketReadTimeout", "Таймаут чтения данных из сокета до разрыва соединения (сек)",
               &s.SocketReadTimeout),
        Number("TCPStatPort", "Порт для входящих подключений для выдачи статистики", &s.TCPStatPort,
               "0 - отключить"),
        Number("SO_RCVBUF", "Размер буфера для приема данных для сокета (SO_RCVBUF)", &s.SoRcvBuf,
               "0 - по умолчанию, в байтах"),
        Number("SO_SNDBUF", "Размер буфера для отправки данных для сокета (SO_SNDBUF)", &s.SoSndBuf,
               "0 - по умолчанию, в байтах"),
        Check("KeepAlive", "KeepAlive", &s.KeepAlive),
    };
    w::SettingGroup below;
    w::SettingField advanced;
    advanced.kind = Kind::Check;
    advanced.key = "AdvancedLog";
    advanced.label = "записывать расширенный лог файл";
    advanced.get = [&s] { return std::string(s.AdvancedLog != 0 ? "1" : "0"); };
    advanced.set = [&s](const std::string& v) { s.AdvancedLog = v == "1" ? 1 : 0; };
    below.fields = {advanced, Check("NETEXCEPT", "отключить детализацию ошибок при падении модуля", &s.NETEXCEPT)};
    p.settingsGroups = {sql, net, below};
    const std::string iniPath = setup.iniPath;
    p.saveSettings = [iniPath] { WriteIniFile(iniPath, Settings()); };

    p.aboutTitle = "О программе";
    p.aboutLines = {"Модуль Java сервера для программного комплекса Dorvik", SystemVersionLine(),
                    ProgramVersionLine(setup.version)};

    p.start = [] { return ProgramStart(); };
    p.requestStop = [] { RequestShutdown(); };
    p.stop = [] { ProgramStop(); };
    p.clearStopRequest = [] { ClearShutdownRequest(); };
    p.serverThreadBegins = [] { sk::PrepareCrashStackForThread(); };
    p.log = [](const std::string& line, int level) { sk::WriteLog(line, level); };
    p.startFailedLine = "PROGRAM: Initialization error class/WinMain";
    p.restartLine = "PROGRAM: restart object";
    p.exitLine = "PROGRAM: exit /WinMain";
    p.startedLine = setup.startedLine;
    p.repaint = setup.repaint;
    p.quit = setup.quit;
    if (sk::window::ThreadHook* hook = setup.repaint) {
        // The lamp follows every connect and disconnect; the count follows logins and
        // closed connections.
        Server().SetRepaint([hook] { hook->Request(); });
        sk::Sql().SetRepaint([hook] { hook->Request(); });
    }
    return p;
}

}  // namespace mobgate
