#include "textgate/engine/settings.h"

namespace textgate {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
using S = TextgateSettings;
using K = sk::IniKeys<TextgateSettings>;
}  // namespace

const sk::IniTable<TextgateSettings>& SettingsTable() {
    // All keys but NETEXCEPT are in section ADOServer; the log level is written as the
    // check box that shows it.
    static const sk::IniTable<TextgateSettings> table(
        {{K::Check(kAdo, "AdvancedLog", &S::AdvancedLog, 0)},
         sk::ConnectionKeys<S>(""),
         {K::Number(kAdo, "SMSinQueue", &S::SMSinQueue, 5),
          K::Number(kAdo, "GetNewSMSTimeInterval", &S::GetNewSMSTimeInterval, 10)},
         sk::CommandKeys<S>(),
         {K::Number(kAdo, "SaveQueueCount", &S::SaveQueueCount, 2),
          K::Flag(kMain, "NETEXCEPT", &S::NETEXCEPT, false)}});
    return table;
}

bool TextgateLoadIni(const std::string& path, TextgateSettings& s) {
    return SettingsTable().Load(path, s);
}

void TextgateSaveIni(const std::string& path, const TextgateSettings& s) {
    SettingsTable().Save(path, s);
}

}  // namespace textgate
