#include "mobgate/frame/settings.h"

namespace mobgate {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
using S = IniSettings;
using K = sk::IniKeys<IniSettings>;
}  // namespace

const sk::IniTable<IniSettings>& SettingsTable() {
    static const sk::IniTable<IniSettings> table(
        {{K::Number(kMain, "Port", &S::Port, 0), K::Number(kMain, "AdvancedLog", &S::AdvancedLog, 0),
          K::Flag(kMain, "NETEXCEPT", &S::NETEXCEPT, false), K::Flag(kMain, "KeepAlive", &S::KeepAlive, true),
          K::Number(kMain, "NOOPINTERVAL", &S::NOOPINTERVAL, 30),
          K::Number(kMain, "NOOPINTERVALCOUNT", &S::NOOPINTERVALCOUNT, 0),
          K::Number(kMain, "SocketReadTimeout", &S::SocketReadTimeout, 60),
          K::Number(kMain, "SO_RCVBUF", &S::SoRcvBuf, 0), K::Number(kMain, "SO_SNDBUF", &S::SoSndBuf, 0),
          K::Number(kMain, "TCPStatPort", &S::TCPStatPort, 0),
          K::Number(kMain, "WebPriceThreads", &S::WebPriceThreads, 8),
          K::Number(kMain, "WebPriceQueue", &S::WebPriceQueue, 256),
          K::Text(kMain, "TCPStatPassword", &S::TCPStatPassword, "p-wumb"),
          // The locale is chosen by hand in the file; the settings window never writes it.
          K::ReadOnly(K::Text(kMain, "locale", &S::locale, "Russian"))},
         sk::ConnectionKeys<S>("localhost"),
         sk::CommandKeys<S>(),
         {K::Number(kAdo, "GetNewZakazTimeInterval", &S::GetNewZakazTimeInterval, 5),
          K::Number(kAdo, "UpdateDriversTimeInterval", &S::UpdateDriversTimeInterval, 60),
          K::Number(kAdo, "StatusDriversTimeInterval", &S::StatusDriversTimeInterval, 5),
          K::Number(kAdo, "UpdateServerPropertiesInterval", &S::UpdateServerPropertiesInterval, 30),
          K::Number(kAdo, "DriverMessagesTimeInterval", &S::DriverMessagesTimeInterval, 1),
          K::Number(kAdo, "SaveQueueCount", &S::SaveQueueCount, 2),
          K::Number(kAdo, "SQLReconnectTime", &S::SQLReconnectTime, 0),
          K::Number(kAdo, "SaveQueueLimit", &S::SaveQueueLimit, 100000)}},
        "Save to ini file.");
    return table;
}

bool ReadIniFile(const std::string& path, IniSettings& s) {
    return SettingsTable().Load(path, s);
}

void WriteIniFile(const std::string& path, const IniSettings& s) {
    SettingsTable().Save(path, s);
}

IniSettings& Settings() {
    static IniSettings settings = IniSettings::BuiltIn();
    return settings;
}

}  // namespace mobgate
