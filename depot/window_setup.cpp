#include "depot/window_setup.h"

#include "depot/program.h"
#include "depot/settings.h"
#include "depot/web_server.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"

namespace depot {

namespace w = sk::window;
using Kind = w::SettingField::Kind;

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    DepotSettings& s = Settings();
    w::WindowProgram p;
    p.windowName = "Kelvor Dorvik File Server";
    p.version = VersionText();
    p.closeQuestion = "Close program?";
    p.closeCaption = "Kelvor Dorvik File Server";
    p.settingsMenu = "Properties";
    p.settingsItem = "Properties";
    p.aboutItem = "About";
    p.exitItem = "Exit";
    p.oneMenu = true;
    const std::int64_t started = setup.startTime;
    p.status = [started] {
        return w::StandardStatus(DatabaseLampOn(), WebServer().ClientCount(), sk::SteadySeconds() - started);
    };

    p.settingsTitle = "Настройки модуля DORVIK Java";
    w::SettingGroup sql;
    sql.title = "Настройки подключения к SQL серверу";
    w::SettingField provider = w::TextSetting("ADOProvider", "Поставщик ADO", 31, &s.ADOProvider, Kind::Choice);
    // The providers of this platform: the two database backends.
    provider.choices = {"SQLite", "PostgreSQL"};
    sql.fields = {
        w::TextSetting("ADOServer", "Адрес сервера", 1023, &s.ADOServer),
        provider,
        w::TextSetting("ADODatabase", "База данных", 127, &s.ADODatabase),
        w::TextSetting("ADOUserName", "Имя пользователя", 31, &s.ADOUserName),
        w::TextSetting("ADOPassword", "Пароль", 31, &s.ADOPassword, Kind::Password),
        w::NumberSetting("UpdateServerPropertiesInterval", "Интервал выборки настроек (сек)",
                         &s.UpdateServerPropertiesInterval),
        w::NumberSetting("ADOCommandTimeout", "Таймаут ожидания выполнения SQL запроса (сек)", &s.ADOCommandTimeout),
        w::NumberSetting("ADOConnectTimeout", "Таймаут ожидания подключения к SQL серверу(сек)", &s.ADOConnectTimeout),
        w::NumberSetting("ADOCommandRepeateCount", "Повторов выполнения SQL запросов", &s.ADOCommandRepeateCount),
        w::NumberSetting("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
    };
    w::SettingGroup net;
    net.title = "Настройки сетевых подключений";
    net.fields = {
        w::NumberSetting("Port", "Порт для входящих подключений", &s.Port),
        w::NumberSetting("SocketReadTimeout", "Таймаут чтения данных из сокета до разрыва соединения (сек)",
                         &s.SocketReadTimeout),
        w::NumberSetting("SO_RCVBUF", "Размер буфера для приема данных для сокета (SO_RCVBUF)", &s.SoRcvBuf,
                         "0 - по умолчанию, в байтах"),
        w::NumberSetting("SO_SNDBUF", "Размер буфера для отправки данных для сокета (SO_SNDBUF)", &s.SoSndBuf,
                         "0 - по умолчанию, в байтах"),
        w::CheckSetting("KeepAlive", "KeepAlive", &s.KeepAlive),
    };
    w::SettingGroup below;
    w::SettingField advanced;
    advanced.kind = Kind::Check;
    advanced.key = "AdvancedLog";
    advanced.label = "записывать расширенный лог файл";
    advanced.get = [&s] { return std::string(s.AdvancedLog != 0 ? "1" : "0"); };
    advanced.set = [&s](const std::string& v) { s.AdvancedLog = v == "1" ? 1 : 0; };
    below.fields = {advanced,
                    w::CheckSetting("NETEXCEPT", "отключить детализацию ошибок при падении модуля", &s.NETEXCEPT)};
    p.settingsGroups = {sql, net, below};
    const std::string iniPath = setup.iniPath;
    p.saveSettings = [iniPath] { DepotSaveIni(iniPath, Settings()); };

    p.aboutTitle = "About";
    p.aboutLines = {"File Server module for Dorvik", w::SystemVersionLine(), w::ProgramVersionLine(setup.version)};

    p.start = [] { return ProgramStart(); };
    p.requestStop = [] { RequestShutdown(); };
    p.stop = [] { ProgramStop(); };
    p.clearStopRequest = [] { ClearShutdownRequest(); };
    p.serverThreadBegins = [] { sk::PrepareCrashStackForThread(); };
    p.log = [](const std::string& line, int level) { sk::WriteLog(line, level); };
    p.startFailedLine = "PROGRAM: error init class/WinMain";
    p.restartLine = "PROGRAM: restart object";
    p.exitLine = "PROGRAM: exit /WinMain";
    p.startedLine = setup.startedLine;
    p.repaint = setup.repaint;
    p.quit = setup.quit;
    if (sk::window::ThreadHook* hook = setup.repaint) SetRepaintMainWindow([hook] { hook->Request(); });
    return p;
}

}  // namespace depot
