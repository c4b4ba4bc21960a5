#include "mobgate/frame/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/sys/ini_file.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
}  // namespace

bool ReadIniFile(const std::string& path, IniSettings& s) {
    dorvik::sys::IniFile ini(path);
    if (!ini.Exists()) return false;
    // Keys in the order of the settings window's two groups, ADOServer first.
    s.ADOUserName = ini.GetString(kAdo, "ADOUserName", "");
    s.ADOPassword = ini.GetString(kAdo, "ADOPassword", "");
    s.ADOServer = ini.GetString(kAdo, "ADOServer", "localhost");
    // On this platform the providers are the two database backends; the embedded one is
    // what a fresh install has.
    s.ADOProvider = ini.GetString(kAdo, "ADOProvider", "SQLite");
    s.ADODatabase = ini.GetString(kAdo, "ADODatabase", "dorvik");
    s.GetNewZakazTimeInterval = ini.GetInt(kAdo, "GetNewZakazTimeInterval", 5);
    s.UpdateDriversTimeInterval = ini.GetInt(kAdo, "UpdateDriversTimeInterval", 60);
    s.StatusDriversTimeInterval = ini.GetInt(kAdo, "StatusDriversTimeInterval", 5);
    s.DriverMessagesTimeInterval = ini.GetInt(kAdo, "DriverMessagesTimeInterval", 1);
    s.UpdateServerPropertiesInterval = ini.GetInt(kAdo, "UpdateServerPropertiesInterval", 30);
    s.ADOCommandTimeout = ini.GetInt(kAdo, "ADOCommandTimeout", 0);
    s.ADOConnectTimeout = ini.GetInt(kAdo, "ADOConnectTimeout", 30);
    s.ADOCommandRepeateCount = ini.GetInt(kAdo, "ADOCommandRepeateCount", 2);
    s.SaveQueueCount = ini.GetInt(kAdo, "SaveQueueCount", 2);
    s.SQLReconnectTime = ini.GetInt(kAdo, "SQLReconnectTime", 0);
    s.SaveQueueLimit = ini.GetInt(kAdo, "SaveQueueLimit", 100000);

    s.AdvancedLog = ini.GetInt(kMain, "AdvancedLog", 0);
    s.Port = ini.GetInt(kMain, "Port", 0);
    s.SocketReadTimeout = ini.GetInt(kMain, "SocketReadTimeout", 60);
    s.NOOPINTERVALCOUNT = ini.GetInt(kMain, "NOOPINTERVALCOUNT", 0);
    s.NOOPINTERVAL = ini.GetInt(kMain, "NOOPINTERVAL", 30);
    s.NETEXCEPT = ini.GetFlag(kMain, "NETEXCEPT", false);
    s.KeepAlive = ini.GetFlag(kMain, "KeepAlive", true);
    s.SoRcvBuf = ini.GetInt(kMain, "SO_RCVBUF", 0);
    s.SoSndBuf = ini.GetInt(kMain, "SO_SNDBUF", 0);
    s.TCPStatPort = ini.GetInt(kMain, "TCPStatPort", 0);
    s.WebPriceThreads = ini.GetInt(kMain, "WebPriceThreads", 8);
    s.WebPriceQueue = ini.GetInt(kMain, "WebPriceQueue", 256);
    s.TCPStatPassword = ini.GetString(kMain, "TCPStatPassword", "p-wumb");
    s.locale = ini.GetString(kMain, "locale", "Russian");
    return true;
}

void WriteIniFile(const std::string& path, const IniSettings& s) {
    if (path.find('.') == std::string::npos) return;
    dorvik::sys::IniFile ini(path);
    // A key that cannot be written is not reported, as before; the next save tries again.
    ini.WriteInt(kMain, "Port", s.Port);
    ini.WriteInt(kMain, "AdvancedLog", s.AdvancedLog);
    ini.WriteFlag(kMain, "NETEXCEPT", s.NETEXCEPT);
    ini.WriteFlag(kMain, "KeepAlive", s.KeepAlive);
    ini.WriteInt(kMain, "NOOPINTERVAL", s.NOOPINTERVAL);
    ini.WriteInt(kMain, "NOOPINTERVALCOUNT", s.NOOPINTERVALCOUNT);
    ini.WriteInt(kMain, "SocketReadTimeout", s.SocketReadTimeout);
    ini.WriteInt(kMain, "SO_RCVBUF", s.SoRcvBuf);
    ini.WriteInt(kMain, "SO_SNDBUF", s.SoSndBuf);
    ini.WriteInt(kMain, "TCPStatPort", s.TCPStatPort);
    ini.WriteInt(kMain, "WebPriceThreads", s.WebPriceThreads);
    ini.WriteInt(kMain, "WebPriceQueue", s.WebPriceQueue);
    ini.WriteString(kMain, "TCPStatPassword", s.TCPStatPassword);
    ini.WriteString(kAdo, "ADOServer", s.ADOServer);
    ini.WriteString(kAdo, "ADOUserName", s.ADOUserName);
    ini.WriteString(kAdo, "ADOPassword", s.ADOPassword);
    ini.WriteString(kAdo, "ADOProvider", s.ADOProvider);
    ini.WriteString(kAdo, "ADODatabase", s.ADODatabase);
    ini.WriteInt(kAdo, "ADOCommandTimeout", s.ADOCommandTimeout);
    ini.WriteInt(kAdo, "ADOConnectTimeout", s.ADOConnectTimeout);
    ini.WriteInt(kAdo, "ADOCommandRepeateCount", s.ADOCommandRepeateCount);
    ini.WriteInt(kAdo, "GetNewZakazTimeInterval", s.GetNewZakazTimeInterval);
    ini.WriteInt(kAdo, "UpdateDriversTimeInterval", s.UpdateDriversTimeInterval);
    ini.WriteInt(kAdo, "StatusDriversTimeInterval", s.StatusDriversTimeInterval);
    ini.WriteInt(kAdo, "UpdateServerPropertiesInterval", s.UpdateServerPropertiesInterval);
    ini.WriteInt(kAdo, "DriverMessagesTimeInterval", s.DriverMessagesTimeInterval);
    ini.WriteInt(kAdo, "SaveQueueCount", s.SaveQueueCount);
    ini.WriteInt(kAdo, "SQLReconnectTime", s.SQLReconnectTime);
    ini.WriteInt(kAdo, "SaveQueueLimit", s.SaveQueueLimit);
    // The file holds the database password: its owner alone reads it, also when it was
    // made by hand with a wider mode.
    ::chmod(path.c_str(), 0600);
    sk::WriteLog("Save to ini file.", 0);
}

IniSettings& Settings() {
    static IniSettings settings = IniSettings::BuiltIn();
    return settings;
}

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string IniPath() { return ProgramFolder() + "/k_mobgate.ini"; }

}  // namespace mobgate
