/*
 * Builds the description by which the window runs the server: its texts, the settings form, the
 * status line and the callbacks that start and stop it. Form fields point into the object behind
 * Settings(), so an edit lands in memory and saveSettings then passes that whole object to the ini
 * writer. The callbacks are called after MakeWindowProgram has returned, so they copy what they
 * need from the setup and reach the rest through process-wide functions.
 */
#include "mobgate/frame/window_setup.h"

#include "mobgate/frame/process.h"
#include "mobgate/frame/server.h"
#include "mobgate/frame/settings.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"

namespace mobgate {

namespace w = sk::window;

using Kind = w::SettingField::Kind;
using w::CheckSetting;
using w::NumberSetting;
using w::TextSetting;

std::string ProgramVersionLine(const std::optional<sk::FileVersion>& version) {
    // The w:: prefix matters: without it the name would find this function again and call it
    // without end.
    return w::ProgramVersionLine(version);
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
    // Uptime is a difference of steady-clock seconds, so setup.startTime has to come from
    // sk::SteadySeconds() too: a start at 1000 read at 1090 gives 90. The driver count is read
    // with load(), with no state lock taken here.
    p.status = [started] {
        return w::StandardStatus(DatabaseLampOn(), Server().ConnectedDriversCount.load(),
                                 sk::SteadySeconds() - started);
    };

    p.settingsTitle = "Настройки модуля Dorvik Java";
    w::SettingGroup sql;
    sql.title = "Настройки подключения к SQL серверу";
    // Kept in a variable because the field list below copies it: the choices have to be in place
    // before that.
    w::SettingField provider = TextSetting("ADOProvider", "Поставщик ADO", 31, &s.ADOProvider, Kind::Choice);
    // The providers of this platform: the two database backends.
    provider.choices = {"SQLite", "PostgreSQL"};
    sql.fields = {
        TextSetting("ADOServer", "Адрес сервера", 1023, &s.ADOServer),
        provider,
        TextSetting("ADODatabase", "База данных", 127, &s.ADODatabase),
        TextSetting("ADOUserName", "Имя пользователя", 31, &s.ADOUserName),
        TextSetting("ADOPassword", "Пароль", 31, &s.ADOPassword, Kind::Password),
        NumberSetting("GetNewZakazTimeInterval", "Интервал выборки заказов (сек)", &s.GetNewZakazTimeInterval),
        NumberSetting("UpdateDriversTimeInterval", "Интервал выборки водителей (сек)", &s.UpdateDriversTimeInterval),
        NumberSetting("StatusDriversTimeInterval", "Интервал выборки стоянок (сек)", &s.StatusDriversTimeInterval),
        NumberSetting("DriverMessagesTimeInterval", "Интервал выборки сообщений (сек)", &s.DriverMessagesTimeInterval),
        NumberSetting("UpdateServerPropertiesInterval", "Интервал выборки настроек (сек)", &s.UpdateServerPropertiesInterval),
        NumberSetting("ADOCommandRepeateCount", "Повторов выполнения SQL запросов", &s.ADOCommandRepeateCount),
        NumberSetting("ADOCommandTimeout", "Таймаут ожидания выполнения SQL запроса (сек)", &s.ADOCommandTimeout),
        NumberSetting("ADOConnectTimeout", "Таймаут ожидания подключения к SQL серверу(сек)", &s.ADOConnectTimeout),
        NumberSetting("SQLReconnectTime", "Интервал переподключения к SQL Server (сек)", &s.SQLReconnectTime,
               "0 - отключить"),
        NumberSetting("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
    };
    w::SettingGroup net;
    net.title = "Настройки сетевых подключений";
    // A TCPStatPort of 0 makes ProgramStart skip both the listen check and the start of that port,
    // whereas Port goes through the check even at 0.
    net.fields = {
        NumberSetting("Port", "Порт для входящих подключений от водителей", &s.Port),
        NumberSetting("NOOPINTERVAL", "Интервал отправки NOOP для поддержания соединения (сек)", &s.NOOPINTERVAL),
        NumberSetting("NOOPINTERVALCOUNT", "Пропущенных интервалов приема NOOP до разрыва соединения", &s.NOOPINTERVALCOUNT,
               "0 - отключить"),
        NumberSetting("SocketReadTimeout", "Таймаут чтения данных из сокета до разрыва соединения (сек)",
               &s.SocketReadTimeout),
        NumberSetting("TCPStatPort", "Порт для входящих подключений для выдачи статистики", &s.TCPStatPort,
               "0 - отключить"),
        NumberSetting("SO_RCVBUF", "Размер буфера для приема данных для сокета (SO_RCVBUF)", &s.SoRcvBuf,
               "0 - по умолчанию, в байтах"),
        NumberSetting("SO_SNDBUF", "Размер буфера для отправки данных для сокета (SO_SNDBUF)", &s.SoSndBuf,
               "0 - по умолчанию, в байтах"),
        CheckSetting("KeepAlive", "KeepAlive", &s.KeepAlive),
    };
    w::SettingGroup below;
    w::SettingField advanced;
    advanced.kind = Kind::Check;
    advanced.key = "AdvancedLog";
    advanced.label = "записывать расширенный лог файл";
    // AdvancedLog is a level from 0 to 2 in the ini table, not a bool, so the box needs its own
    // conversion: levels 1 and 2 both show as ticked, and a tick stores 1.
    advanced.get = [&s] { return std::string(s.AdvancedLog != 0 ? "1" : "0"); };
    advanced.set = [&s](const std::string& v) { s.AdvancedLog = v == "1" ? 1 : 0; };
    below.fields = {advanced, CheckSetting("NETEXCEPT", "отключить детализацию ошибок при падении модуля", &s.NETEXCEPT)};
    p.settingsGroups = {sql, net, below};
    const std::string iniPath = setup.iniPath;
    // Settings() is read when the save runs, so it takes the edits made since; values without a
    // field in the form, such as SaveQueueLimit, go along as they are in memory.
    p.saveSettings = [iniPath] { WriteIniFile(iniPath, Settings()); };

    p.aboutTitle = "О программе";
    p.aboutLines = {"Модуль Java сервера для программного комплекса Dorvik", w::SystemVersionLine(),
                    ProgramVersionLine(setup.version)};

    p.start = [] { return ProgramStart(); };
    // This only asks for the stop; ProgramStop is what waits for the threads and then closes the
    // database layer and the log.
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
    // Without a window hook no repaint callback is set. The lambdas keep the bare pointer, so the
    // hook must outlive the last repaint that the server or the database layer asks for.
    if (sk::window::ThreadHook* hook = setup.repaint) {
        // The lamp follows every connect and disconnect; the count follows logins and
        // closed connections.
        Server().SetRepaint([hook] { hook->Request(); });
        sk::Sql().SetRepaint([hook] { hook->Request(); });
    }
    return p;
}

}  // namespace mobgate
