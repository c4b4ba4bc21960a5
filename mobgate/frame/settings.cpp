/*
 * Ties each ini key to a field of IniSettings with its section, default and range, and owns the
 * process's one settings object. The table holds member pointers rather than values, so it
 * describes the format while Settings() holds the data. ProgramStart and the settings window both
 * work on that same object, so an edit made in the window is what the next start reads.
 */
#include "mobgate/frame/settings.h"

#include "mobgate/frame/stat_port.h"

namespace mobgate {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
using S = IniSettings;
using K = sk::IniKeys<IniSettings>;
using sk::kDay;
using sk::kMaxPort;
using sk::kMaxSocketBuffer;
}  // namespace

const sk::IniTable<IniSettings>& SettingsTable() {
    // Built on the first call, which the language makes thread-safe, and constant afterwards.
    // TCPStatPassword defaults to the built-in password, which ProgramStart refuses, so a file
    // that names a TCPStatPort but no password leaves that port closed.
    static const sk::IniTable<IniSettings> table(
        {{K::Number(kMain, "Port", &S::Port, 0).Within(0, kMaxPort),
          K::Number(kMain, "AdvancedLog", &S::AdvancedLog, 0).Within(0, 2),
          K::Flag(kMain, "NETEXCEPT", &S::NETEXCEPT, false), K::Flag(kMain, "KeepAlive", &S::KeepAlive, true),
          K::Number(kMain, "NOOPINTERVAL", &S::NOOPINTERVAL, 30).Within(0, kDay),
          K::Number(kMain, "NOOPINTERVALCOUNT", &S::NOOPINTERVALCOUNT, 0).Within(0, 1000),
          K::Number(kMain, "SocketReadTimeout", &S::SocketReadTimeout, 60).Within(0, kDay),
          K::Number(kMain, "SO_RCVBUF", &S::SoRcvBuf, 0).Within(0, kMaxSocketBuffer),
          K::Number(kMain, "SO_SNDBUF", &S::SoSndBuf, 0).Within(0, kMaxSocketBuffer),
          K::Number(kMain, "TCPStatPort", &S::TCPStatPort, 0).Within(0, kMaxPort),
          K::Number(kMain, "AddressConnections", &S::AddressConnections, 1000).Within(1, 100000),
          K::Number(kMain, "WebPriceThreads", &S::WebPriceThreads, 8).Within(1, 64),
          K::Number(kMain, "WebPriceQueue", &S::WebPriceQueue, 256).Within(1, 100000),
          K::Text(kMain, "TCPStatPassword", &S::TCPStatPassword, kBuiltInStatPassword),
          // The locale is chosen by hand in the file; the settings window never writes it.
          K::ReadOnly(K::Text(kMain, "locale", &S::locale, "Russian"))},
         sk::ConnectionKeys<S>("localhost"),
         sk::CommandKeys<S>(),
         {K::Number(kAdo, "GetNewZakazTimeInterval", &S::GetNewZakazTimeInterval, 5).Within(0, kDay),
          K::Number(kAdo, "UpdateDriversTimeInterval", &S::UpdateDriversTimeInterval, 60).Within(0, kDay),
          K::Number(kAdo, "StatusDriversTimeInterval", &S::StatusDriversTimeInterval, 5).Within(0, kDay),
          K::Number(kAdo, "UpdateServerPropertiesInterval", &S::UpdateServerPropertiesInterval, 30)
              .Within(0, kDay),
          K::Number(kAdo, "DriverMessagesTimeInterval", &S::DriverMessagesTimeInterval, 1).Within(0, kDay),
          K::Number(kAdo, "SaveQueueCount", &S::SaveQueueCount, 2).Within(0, sk::kMaxSqlThreads),
          K::Number(kAdo, "SQLReconnectTime", &S::SQLReconnectTime, 0).Within(0, kDay),
          K::Number(kAdo, "SaveQueueLimit", &S::SaveQueueLimit, 100000).Within(0, 10000000)}},
        "Save to ini file.");
    return table;
}

IniSettings& Settings() {
    // Starts from the member initialisers of the struct, not from the defaults in the table above:
    // GetNewZakazTimeInterval is 0 here, but 5 once a file without that key is loaded.
    static IniSettings settings = IniSettings::BuiltIn();
    return settings;
}

}  // namespace mobgate
