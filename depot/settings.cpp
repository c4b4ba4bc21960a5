/*
 * Ties fields of DepotSettings to their section, key name, fallback value and allowed range in one
 * table, which is built on the first call and shared from then on. Most entries point at a member;
 * the body size brings its own reader and writer. The table holds no settings itself: it works on
 * an object such as the single one Settings() hands out by reference.
 */
#include "depot/settings.h"

namespace depot {

namespace {
constexpr const char* kAdo = "ADOServer";
constexpr const char* kMain = "MAIN";
using S = DepotSettings;
using K = sk::IniKeys<DepotSettings>;

// Read as a number of bytes below 2 GiB, a negative one as 0.
sk::IniKey<S> BodySizeKey() {
    constexpr const char* key = "MaxRequestBodySize";
    sk::IniKey<S> k{kMain, key,
                    [](const dorvik::sys::IniFile& ini, S& s) {
                        // The fallback, 33554432, equals the field's initial value in the header;
                        // change both together.
                        const int maxBody = ini.GetInt(kMain, key, 32 * 1024 * 1024);
                        s.MaxRequestBodySize = maxBody < 0 ? 0 : maxBody;
                    },
                    [](dorvik::sys::IniFile& ini, const S& s) {
                        // The cast loses nothing only up to 2147483647, the upper bound passed to
                        // Within below.
                        ini.WriteInt(kMain, key, static_cast<int>(s.MaxRequestBodySize));
                    }};
    return std::move(k).Within(0, 2147483647LL);
}
}  // namespace

const sk::IniTable<DepotSettings>& SettingsTable() {
    static const sk::IniTable<DepotSettings> table(
        {{K::Number(kMain, "Port", &S::Port, 0).Within(0, sk::kMaxPort),
          K::Number(kMain, "AdvancedLog", &S::AdvancedLog, 0).Within(0, 2),
          K::Flag(kMain, "NETEXCEPT", &S::NETEXCEPT, false), K::Flag(kMain, "KeepAlive", &S::KeepAlive, true),
          K::Number(kMain, "SocketReadTimeout", &S::SocketReadTimeout, 60).Within(0, sk::kDay),
          K::Number(kMain, "SO_RCVBUF", &S::SoRcvBuf, 0).Within(0, sk::kMaxSocketBuffer),
          K::Number(kMain, "SO_SNDBUF", &S::SoSndBuf, 0).Within(0, sk::kMaxSocketBuffer), BodySizeKey(),
          K::Number(kMain, "AddressConnections", &S::AddressConnections, 256).Within(1, 100000)},
         sk::ConnectionKeys<S>("localhost"),
         sk::CommandKeys<S>(),
         {K::Number(kAdo, "UpdateServerPropertiesInterval", &S::UpdateServerPropertiesInterval, 30)
              .Within(0, sk::kDay),
          K::Number(kAdo, "SaveQueueCount", &S::SaveQueueCount, 2).Within(0, sk::kMaxSqlThreads)}},
        "Save to ini file.");
    return table;
}

DepotSettings& Settings() {
    // Callers share this object, and nothing here locks it.
    static DepotSettings settings;
    return settings;
}

}  // namespace depot
