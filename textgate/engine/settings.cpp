#include "textgate/engine/settings.h"

#include <sys/stat.h>

#include "platform/sys/ini_file.h"

namespace textgate {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
}  // namespace

bool TextgateLoadIni(const std::string& path, TextgateSettings& s) {
    dorvik::sys::IniFile ini(path);
    if (!ini.Exists())
        return false;
    s.ADOServer = ini.GetString(kAdo, "ADOServer", "");
    // The providers of this platform are the two database backends; the embedded one is
    // what a fresh office has.
    s.ADOProvider = ini.GetString(kAdo, "ADOProvider", "SQLite");
    s.ADODatabase = ini.GetString(kAdo, "ADODatabase", "dorvik");
    s.ADOUserName = ini.GetString(kAdo, "ADOUserName", "");
    s.ADOPassword = ini.GetString(kAdo, "ADOPassword", "");
    s.GetNewSMSTimeInterval = ini.GetInt(kAdo, "GetNewSMSTimeInterval", 10);
    s.SMSinQueue = ini.GetInt(kAdo, "SMSinQueue", 5);
    s.ADOCommandTimeout = ini.GetInt(kAdo, "ADOCommandTimeout", 0);
    s.ADOConnectTimeout = ini.GetInt(kAdo, "ADOConnectTimeout", 30);
    s.ADOCommandRepeateCount = ini.GetInt(kAdo, "ADOCommandRepeateCount", 2);
    s.SaveQueueCount = ini.GetInt(kAdo, "SaveQueueCount", 2);
    s.AdvancedLog = ini.GetInt(kAdo, "AdvancedLog", 0);
    s.NETEXCEPT = ini.GetFlag(kMain, "NETEXCEPT", false);
    return true;
}

void TextgateSaveIni(const std::string& path, const TextgateSettings& s) {
    dorvik::sys::IniFile ini(path);
    ini.WriteInt(kAdo, "AdvancedLog", s.AdvancedLog != 0 ? 1 : 0);
    ini.WriteString(kAdo, "ADOServer", s.ADOServer);
    ini.WriteString(kAdo, "ADOUserName", s.ADOUserName);
    ini.WriteString(kAdo, "ADOPassword", s.ADOPassword);
    ini.WriteString(kAdo, "ADOProvider", s.ADOProvider);
    ini.WriteString(kAdo, "ADODatabase", s.ADODatabase);
    ini.WriteInt(kAdo, "SMSinQueue", s.SMSinQueue);
    ini.WriteInt(kAdo, "GetNewSMSTimeInterval", s.GetNewSMSTimeInterval);
    ini.WriteInt(kAdo, "ADOCommandTimeout", s.ADOCommandTimeout);
    ini.WriteInt(kAdo, "ADOConnectTimeout", s.ADOConnectTimeout);
    ini.WriteInt(kAdo, "ADOCommandRepeateCount", s.ADOCommandRepeateCount);
    ini.WriteInt(kAdo, "SaveQueueCount", s.SaveQueueCount);
    ini.WriteFlag(kMain, "NETEXCEPT", s.NETEXCEPT);
    ::chmod(path.c_str(), 0600);
}

}  // namespace textgate
