/*
 * Describes the photo server to the service host: its names, its settings, its start and stop, and
 * how its window looks. DepotProgram builds one constant table of these, and DescribeWindow sits
 * in it as the function that fills in the window's texts, status and setting fields. The table and
 * the window's fields both refer to the one object that Settings() gives, so what the window edits
 * is what the server reads. MakeWindowProgram joins the table with the setup of this run.
 */
#include "depot/window_setup.h"

#include "depot/program.h"
#include "depot/settings.h"
#include "depot/web_server.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"

namespace depot {

namespace w = sk::window;

namespace {

// The fields below take the addresses of members of the settings object, so that object must
// outlive the window program filled here.
void DescribeWindow(w::WindowProgram& p, const WindowSetup& setup) {
    DepotSettings& s = Settings();
    p.windowName = "Kelvor Dorvik File Server";
    p.closeQuestion = "Close program?";
    p.closeCaption = "Kelvor Dorvik File Server";
    p.settingsMenu = "Properties";
    p.settingsItem = "Properties";
    p.aboutItem = "About";
    p.exitItem = "Exit";
    p.oneMenu = true;
    // Copied out of setup because the status function is kept and called after this function has
    // returned. The start must be on the SteadySeconds clock: started at 1000 and asked at 1060,
    // the uptime passed on is 60.
    const std::int64_t started = setup.startTime;
    p.status = [started] {
        return w::StandardStatus(DatabaseLampOn(), WebServer().ClientCount(), sk::SteadySeconds() - started);
    };

    p.settingsTitle = "Настройки модуля DORVIK Java";
    w::SettingGroup sql;
    sql.title = "Настройки подключения к SQL серверу";
    sql.fields = w::ConnectionFields(s, {"SQLite", "PostgreSQL"});
    // Added after the connection fields, so these intervals, time-outs and counts follow them in
    // the same group.
    sql.fields.insert(
        sql.fields.end(),
        {
            w::NumberSetting("UpdateServerPropertiesInterval", "Интервал выборки настроек (сек)",
                             &s.UpdateServerPropertiesInterval),
            w::NumberSetting("ADOCommandTimeout", "Таймаут ожидания выполнения SQL запроса (сек)",
                             &s.ADOCommandTimeout),
            w::NumberSetting("ADOConnectTimeout", "Таймаут ожидания подключения к SQL серверу(сек)",
                             &s.ADOConnectTimeout),
            w::NumberSetting("ADOCommandRepeateCount", "Повторов выполнения SQL запросов",
                             &s.ADOCommandRepeateCount),
            w::NumberSetting("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
        });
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
    p.settingsGroups = {sql, net, w::LogGroup(&s.AdvancedLog, &s.NETEXCEPT)};
    p.aboutTitle = "About";
}

}  // namespace

// The table is built at the first call and every later call returns the same object, so references
// to it stay good until the program ends.
const sk::ServiceProgram& DepotProgram() {
    static const sk::ServiceProgram program{
        .name = "k_depot",
        .displayName = "Dorvik: File and image server",
        .versionText = &VersionText(),
        .settings = sk::SettingsOf(SettingsTable(), Settings()),
        .engine = {ProgramStart, RequestShutdown, ProgramStop, ClearShutdownRequest},
        .bindAddress = [](const std::string& address) { WebServer().bindAddress = address; },
        .setRepaint = SetRepaintMainWindow,
        .window = {DescribeWindow, "File Server module for Dorvik", "PROGRAM: error init class/WinMain",
                   "PROGRAM: exit /WinMain"},
    };
    return program;
}

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    return sk::MakeWindowProgram(DepotProgram(), setup);
}

}  // namespace depot
