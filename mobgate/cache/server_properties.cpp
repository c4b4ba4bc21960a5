#include "mobgate/cache/server_properties.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/db/recordset.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"
#include "servicekit/settings_table.h"

namespace mobgate {

namespace {

struct Keep {};

// The numbers of the row that name a port, a count, a time or a size, and what they may be.
// The settings screen writes any whole number, and a port of 87716 would wrap to another
// port on the wire. A number not listed here, a choice among modes (each mode's reader
// takes a value it does not know for "none"), is still checked to fit 32 bits.
struct Bound {
    std::string_view column;
    long long min, max;
};
constexpr long long kPort = sk::kMaxPort;
constexpr long long kDay = sk::kDay;
constexpr long long kCount = 1000000;
constexpr Bound kBounds[] = {
    {"WEB_TCP_PORT", 0, kPort},         {"VOvorezPortRes", 0, kPort},
    {"JPortPhotoServer", 0, kPort},     {"JToEndQueue", 0, kCount},
    {"JToEndQueueMissed", 0, kCount},   {"WEBDriverConfirmTimer", 0, kDay},
    {"JSaveGPSPeriod", 0, kDay},        {"JGPSMaxSpeed", 0, 100000},
    {"JGPSMinSpeed", 0, 100000},        {"JGPSMaxMeters", 0, 100000000},
    {"JWaitNewSend", 0, kDay},          {"NumPhoneDigitsInternational", 0, 32},
    {"NumPhoneDigitsFederal", 0, 32},   {"WEBCodeInterval", 0, kDay},
    {"WEBCodeDayLimit", 0, kCount},     {"WEBCodeAddressLimit", 0, kCount},
    {"WEBAuthAttempts", 0, kCount},     {"WEBAuthAddressAttempts", 0, kCount},
    {"WEBAuthLockTime", 0, 30 * kDay},  {"WEBRoutePriceLimit", 0, kCount},
    {"WEBMaxConnections", 0, 10000000}, {"WEBAddressConnections", 0, kCount},
    {"WEBPinFailureLimit", 0, kCount},
};

Bound BoundOf(std::string_view column) {
    for (const Bound& b : kBounds)
        if (b.column == column)
            return b;
    return {column, INT_MIN, INT_MAX};
}

// The value when it fits its bounds; otherwise the problem is told and the field is kept.
bool Fits(const dorvik::db::Value& v, const char* column, std::vector<std::string>* problems) {
    const Bound b = BoundOf(column);
    const std::int64_t n = v.asInt();
    if (n >= b.min && n <= b.max)
        return true;
    if (problems)
        problems->push_back(std::string(column) + "=" + v.asText() + " (PROPERTIES) " +
                            sk::NumberProblem(v.asText(), b.min, b.max));
    return false;
}

using Problems = std::vector<std::string>*;

void Read(const dorvik::db::Value& v, bool& field, bool def, const char*, Problems) {
    field = v.isNull() ? def : v.asBool();
}
void Read(const dorvik::db::Value& v, int& field, int def, const char* column, Problems problems) {
    if (v.isNull())
        field = def;
    else if (Fits(v, column, problems))
        field = v.asInt32();
}
void Read(const dorvik::db::Value& v, std::string& field, const char* def, const char*, Problems) {
    field = v.isNull() ? def : v.asText();
}
void Read(const dorvik::db::Value& v, bool& field, Keep, const char*, Problems) {
    if (!v.isNull())
        field = v.asBool();
}
void Read(const dorvik::db::Value& v, int& field, Keep, const char* column, Problems problems) {
    if (!v.isNull() && Fits(v, column, problems))
        field = v.asInt32();
}

// The problems of the last load (start-up path, then the main worker thread).
std::vector<std::string>& LastProblems() {
    static auto* problems = new std::vector<std::string>;
    return *problems;
}

}  // namespace

void ReadServerProperties(const dorvik::db::Recordset& row, ServerProperties& p,
                          std::vector<std::string>* problems) {
#define MOBGATE_READ(type, name, def) Read(row.value(#name), p.name, def, #name, problems);
    MOBGATE_PROPERTIES_FIELDS(MOBGATE_READ, Keep{})
#undef MOBGATE_READ
}

namespace {

// What follows settings read whole: the problems told, the database ready.
void AppliedServerProperties(std::vector<std::string> problems) {
    // Told once when it appears, not at every settings tick while it stays.
    std::vector<std::string>& last = LastProblems();
    for (const std::string& problem : problems)
        if (std::find(last.begin(), last.end(), problem) == last.end())
            sk::WriteLog("DATABASE: setting " + problem + ", not taken", 0);
    last = std::move(problems);
    if (sk::Sql().Initialised())
        sk::Sql().hEventSQLReady().Set();
    sk::WriteLog("DATABASE: properties update success from DB", 1);
}

}  // namespace

const std::vector<std::string>& ServerPropertiesProblems() {
    return LastProblems();
}

ReloadStep ServerPropertiesStep(ServerProperties& p) {
    // Read into a copy of the settings in force: a value out of its bounds keeps the field
    // as it is, and the main worker thread goes on reading them meanwhile.
    struct Read {
        ServerProperties fresh;
        std::vector<std::string> problems;
    };
    return MakeReloadStep<Read>(
        "GetServerPropertiesFromDataBase", "SQL: Error update properties ",
        [](dorvik::db::Connection& c, Read& read) {
            auto rs = c.query(
                "SELECT PP.*, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
                "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency "
                "ORDER BY PP.UniKey LIMIT 1");
            read.problems.clear();
            for (rs.first(); !rs.eof(); rs.next()) ReadServerProperties(rs, read.fresh, &read.problems);
        },
        [&p](Read& read) {
            p = read.fresh;
            AppliedServerProperties(std::move(read.problems));
        },
        Read{p, {}});
}

bool GetServerPropertiesFromDataBase(ServerProperties& p) {
    return RunReloadStep(ServerPropertiesStep(p));
}

}  // namespace mobgate
