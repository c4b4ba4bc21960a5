/*
 * Fills the service kit's window description with the server's texts, a status callback and the
 * setting fields. DescribeWindow is not called directly here: MobgateProgram() carries it as a
 * function, and MakeWindowProgram passes that program to the kit together with the setup. The
 * fields point into the same Settings() object that MobgateProgram() gives the service host, so
 * form and server work on one set of values.
 */
#include "mobgate/program/window_setup.h"

#include "mobgate/frame/settings.h"
#include "mobgate/program/service_setup.h"
#include "mobgate/server/server.h"
#include "servicekit/ado.h"
#include "servicekit/socket_server.h"
#include "servicekit/window/setting_fields.h"

namespace mobgate {

namespace w = sk::window;

using w::CheckSetting;
using w::NumberSetting;

void DescribeWindow(w::WindowProgram& p, const WindowSetup& setup) {
    // Must stay a reference: the fields below keep addresses of its members, and a local copy
    // would leave them dangling once this function returns.
    IniSettings& s = Settings();
    p.windowName = "Kelvor Dorvik Java Server";
    p.closeQuestion = "Close the program?";
    p.settingsMenu = "Настройки";
    p.settingsItem = "Настройка сервера";
    p.aboutItem = "О программе";
    p.exitItem = "Выход";
    // Copied out so that the callback, which runs after this function has returned, does not
    // depend on the lifetime of setup.
    const std::int64_t started = setup.startTime;
    p.status = [started] {
        // Read afresh on each call. The uptime is a difference, so startTime must come from the
        // same steady clock: started at 1000 and asked at 1090, it gives 90 seconds.
        return w::StandardStatus(sk::Sql().MainConnectionUp(), Server().Port().ConnectedCount(),
                                 sk::SteadySeconds() - started);
    };

    p.settingsTitle = "Настройки модуля Dorvik Java";
    w::SettingGroup sql;
    sql.title = "Настройки подключения к SQL серверу";
    sql.fields = w::ConnectionFields(s, {"SQLite", "PostgreSQL"});
    // Appended, so the connection fields stay first in the group. Key and member are paired by
    // hand, and the compiler cannot notice a member of the same type put under the wrong key.
    sql.fields.insert(
        sql.fields.end(),
        {
            NumberSetting("GetNewZakazTimeInterval", "Интервал выборки заказов (сек)",
                          &s.GetNewZakazTimeInterval),
            NumberSetting("UpdateDriversTimeInterval", "Интервал выборки водителей (сек)",
                          &s.UpdateDriversTimeInterval),
            NumberSetting("StatusDriversTimeInterval", "Интервал выборки стоянок (сек)",
                          &s.StatusDriversTimeInterval),
            NumberSetting("DriverMessagesTimeInterval", "Интервал выборки сообщений (сек)",
                          &s.DriverMessagesTimeInterval),
            NumberSetting("UpdateServerPropertiesInterval", "Интервал выборки настроек (сек)",
                          &s.UpdateServerPropertiesInterval),
            NumberSetting("ADOCommandRepeateCount", "Повторов выполнения SQL запросов",
                          &s.ADOCommandRepeateCount),
            NumberSetting("ADOCommandTimeout", "Таймаут ожидания выполнения SQL запроса (сек)",
                          &s.ADOCommandTimeout),
            NumberSetting("ADOConnectTimeout", "Таймаут ожидания подключения к SQL серверу(сек)",
                          &s.ADOConnectTimeout),
            NumberSetting("SQLReconnectTime", "Интервал переподключения к SQL Server (сек)",
                          &s.SQLReconnectTime, "0 - отключить"),
            NumberSetting("SaveQueueCount", "Потоков обработки SQL запросов", &s.SaveQueueCount),
        });
    w::SettingGroup net;
    net.title = "Настройки сетевых подключений";
    net.fields = {
        NumberSetting("Port", "Порт для входящих подключений от водителей", &s.Port),
        NumberSetting("NOOPINTERVAL", "Интервал отправки NOOP для поддержания соединения (сек)",
                      &s.NOOPINTERVAL),
        NumberSetting("NOOPINTERVALCOUNT", "Пропущенных интервалов приема NOOP до разрыва соединения",
                      &s.NOOPINTERVALCOUNT, "0 - отключить"),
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
    // Both groups are copied in as they stand, so a field added to sql or net after this line
    // would not reach the window.
    p.settingsGroups = {sql, net, w::LogGroup(&s.AdvancedLog, &s.NETEXCEPT)};
    p.aboutTitle = "О программе";
}

w::WindowProgram MakeWindowProgram(const WindowSetup& setup) {
    return sk::MakeWindowProgram(MobgateProgram(), setup);
}

}  // namespace mobgate
