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
        {{K::Check(kAdo, "AdvancedLog", &S::AdvancedLog, 0).Within(0, 2)},
         sk::ConnectionKeys<S>(""),
         {K::Number(kAdo, "SMSinQueue", &S::SMSinQueue, 5).Within(0, 100000),
          K::Number(kAdo, "GetNewSMSTimeInterval", &S::GetNewSMSTimeInterval, 10).Within(0, sk::kDay)},
         sk::CommandKeys<S>(),
         {K::Number(kAdo, "SaveQueueCount", &S::SaveQueueCount, 2).Within(0, sk::kMaxSqlThreads),
          K::Flag(kMain, "NETEXCEPT", &S::NETEXCEPT, false)}});
    return table;
}

}  // namespace textgate
