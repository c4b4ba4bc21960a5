// A service's ini file as a table: each key once, with its section, the setting it fills
// and the value it takes when a present file lacks it. Loading reads every key of the
// table; saving writes them in the table's order (the order a new file shows them in) and
// leaves the file to its owner, since it holds the database password.
//
//     using K = sk::IniKeys<MySettings>;
//     const sk::IniTable<MySettings> table{
//         {K::Number("MAIN", "Port", &MySettings::Port, 0)},
//         sk::ConnectionKeys<MySettings>("localhost"),
//         {K::Flag("MAIN", "NETEXCEPT", &MySettings::NETEXCEPT, false)}};
//     table.Load(path, Settings());
#pragma once

#include <sys/stat.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/ini_file.h"
#include "servicekit/database_settings.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace sk {

// Bounds the services' keys share: a TCP port (0: the system chooses), seconds of a period,
// a socket buffer, the SQL worker threads.
inline constexpr long long kMaxPort = 65535;
inline constexpr long long kDay = 86400;
inline constexpr long long kMaxSocketBuffer = 64LL * 1024 * 1024;
inline constexpr long long kMaxSqlThreads = 64;

// One key of the file. Either routine may be empty: a key that is read but never written
// back (a hand-edited choice), or the other way round. `check` (may be empty) tells what a
// key present in the file holds that does not fit.
template <class S>
struct IniKey {
    const char* section = "";
    const char* key = "";
    std::function<void(const dorvik::sys::IniFile&, S&)> read;
    std::function<void(dorvik::sys::IniFile&, const S&)> write;
    long long min = 0, max = 0;
    bool number = false;

    // The same key, checked to lie from `min` to `max`.
    IniKey Within(long long low, long long high) && {
        number = true;
        min = low;
        max = high;
        return std::move(*this);
    }
};

// The common kinds of key; a member of a base of S serves as well as one of S.
template <class S>
struct IniKeys {
    static IniKey<S> Text(const char* section, const char* key, std::string S::*member,
                          const char* fallback) {
        return {
            section, key,
            [=](const dorvik::sys::IniFile& ini, S& s) { s.*member = ini.GetString(section, key, fallback); },
            [=](dorvik::sys::IniFile& ini, const S& s) { ini.WriteString(section, key, s.*member); }};
    }
    // A whole number of the int range; Within narrows it.
    static IniKey<S> Number(const char* section, const char* key, int S::*member, int fallback) {
        return {
            section,
            key,
            [=](const dorvik::sys::IniFile& ini, S& s) { s.*member = ini.GetInt(section, key, fallback); },
            [=](dorvik::sys::IniFile& ini, const S& s) { ini.WriteInt(section, key, s.*member); },
            kIntMin,
            kIntMax,
            true};
    }
    // Any non-zero value reads as set; written as 1 or 0.
    static IniKey<S> Flag(const char* section, const char* key, bool S::*member, bool fallback) {
        return {
            section,
            key,
            [=](const dorvik::sys::IniFile& ini, S& s) { s.*member = ini.GetFlag(section, key, fallback); },
            [=](dorvik::sys::IniFile& ini, const S& s) { ini.WriteFlag(section, key, s.*member); },
            kIntMin,
            kIntMax,
            true};
    }
    // Read as the number it is, written back as the check box that shows it: 1 or 0.
    static IniKey<S> Check(const char* section, const char* key, int S::*member, int fallback) {
        return {
            section,
            key,
            [=](const dorvik::sys::IniFile& ini, S& s) { s.*member = ini.GetInt(section, key, fallback); },
            [=](dorvik::sys::IniFile& ini, const S& s) {
                ini.WriteInt(section, key, s.*member != 0 ? 1 : 0);
            },
            kIntMin,
            kIntMax,
            true};
    }
    static constexpr long long kIntMin = -2147483648LL, kIntMax = 2147483647LL;
    // Read, never written: what only a hand edit sets.
    static IniKey<S> ReadOnly(IniKey<S> key) {
        key.write = nullptr;
        return key;
    }
};

// The five texts of the connection, in the order every service writes them.
template <class S>
std::vector<IniKey<S>> ConnectionKeys(const char* serverFallback) {
    using K = IniKeys<S>;
    constexpr const char* kAdo = "ADOServer";
    return {K::Text(kAdo, "ADOServer", &S::ADOServer, serverFallback),
            K::Text(kAdo, "ADOUserName", &S::ADOUserName, ""),
            K::Text(kAdo, "ADOPassword", &S::ADOPassword, ""),
            // On this platform the providers are the two database backends; the embedded
            // one is what a fresh office has.
            K::Text(kAdo, "ADOProvider", &S::ADOProvider, "SQLite"),
            K::Text(kAdo, "ADODatabase", &S::ADODatabase, "dorvik")};
}

// The statement time-out, the connect time-out and the retries, in that order.
template <class S>
std::vector<IniKey<S>> CommandKeys() {
    using K = IniKeys<S>;
    constexpr const char* kAdo = "ADOServer";
    return {K::Number(kAdo, "ADOCommandTimeout", &S::ADOCommandTimeout, 0).Within(0, kDay),
            K::Number(kAdo, "ADOConnectTimeout", &S::ADOConnectTimeout, 30).Within(0, kDay),
            K::Number(kAdo, "ADOCommandRepeateCount", &S::ADOCommandRepeateCount, 2).Within(0, 100)};
}

template <class S>
class IniTable {
  public:
    // Runs of keys, joined in the order given.
    IniTable(std::initializer_list<std::vector<IniKey<S>>> runs, std::string savedLine = "")
        : savedLine_(std::move(savedLine)) {
        for (const auto& run : runs) keys_.insert(keys_.end(), run.begin(), run.end());
    }

    // Reads every key; a key missing from a present file takes its own default. False,
    // with `s` untouched, when the file does not exist.
    bool Load(const std::string& path, S& s) const {
        dorvik::sys::IniFile ini(path);
        if (!ini.Exists())
            return false;
        for (const IniKey<S>& k : keys_)
            if (k.read)
                k.read(ini, s);
        return true;
    }

    // Writes every key that is written; nothing at all for a path without a ".", which
    // names no ini file. A key that cannot be written is not reported: the next save
    // tries again.
    void Save(const std::string& path, const S& s) const {
        if (path.find('.') == std::string::npos)
            return;
        dorvik::sys::IniFile ini(path);
        for (const IniKey<S>& k : keys_)
            if (k.write)
                k.write(ini, s);
        // The file holds the database password: its owner alone reads it, also when it was
        // made by hand with a wider mode.
        ::chmod(path.c_str(), 0600);
        if (!savedLine_.empty())
            WriteLog(savedLine_, 0);
    }

    // What the present file holds that does not fit, one text a key: "Port=91536 (section
    // MAIN of /path/k_mobgate.ini) must be a whole number from 0 to 65535". Keys the file
    // lacks take their defaults, which fit; no file at all, the built-in values.
    std::vector<std::string> Check(const std::string& path) const {
        std::vector<std::string> problems;
        dorvik::sys::IniFile ini(path);
        if (!ini.Exists())
            return problems;
        for (const IniKey<S>& k : keys_) {
            if (!k.number || !ini.HasKey(k.section, k.key))
                continue;
            const std::string text = ini.GetString(k.section, k.key, "");
            const std::string problem = NumberProblem(text, k.min, k.max);
            if (!problem.empty())
                problems.push_back(std::string(k.key) + "=" + text + " (section " + k.section + " of " +
                                   path + ") " + problem);
        }
        return problems;
    }

    const std::vector<IniKey<S>>& Keys() const { return keys_; }

  private:
    std::vector<IniKey<S>> keys_;
    std::string savedLine_;  // logged after a save
};

}  // namespace sk
