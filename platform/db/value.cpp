/*
 * Turns one database value into whatever type a caller asks for, and compares and checks such
 * values. Conversions don't throw: text that spells no number gives 0, and a text that is no date
 * gives an empty optional. Text goes through the strict parsers at the top, fractional numbers
 * through one rounding step that clamps, and dates through day-number arithmetic, so a date-time
 * is a plain count of wall-clock seconds with no zone. The comparison builds on the same
 * conversions, and the UTF-8 check guards text parameters, throwing on the first bad one. Nothing
 * here keeps state between calls.
 */
#include "platform/db/value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/db/backends.h"
#include "platform/db/error.h"
#include "platform/db/same_value.h"

namespace dorvik::db {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last and lets one formula serve all
    // month lengths; January and February belong to the year before. 1970-01-01 becomes year 1969:
    // era 4, year 369 of it, day 306 of that year, day 135080 of the era, and 4 * 146097 + 135080
    // - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down; the year
    // within the era then stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same 400-year eras of 146097 days and years starting
// in March. Day 0 gives era 4, day 135080 of it, year 369, day 306, month index 10 (March is 0),
// hence 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365; without that, the last days of
    // a long era would run into a year too many.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Accepts a comma as the decimal sign, so "2,5" reads as 2.5, while "1,234.5" fails because its
// second point is left over. Blanks around the number are allowed, anything else after it is not;
// `out` is written only on success.
bool ParseNumber(const std::string& text, double& out) {
    std::string t = text;
    for (char& c : t) {
        if (c == ',')
            c = '.';
    }
    const char* begin = t.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (!*begin)
        return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

bool ParseInteger(const std::string& text, std::int64_t& out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (!*begin)
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 10);
    // A number too large for 64 bits is refused rather than clamped, which lets asInt try it again
    // as a double.
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

// Rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN becomes 0, and the
// limits lie just inside the 64-bit range because llround has no defined result beyond it.
std::int64_t DoubleToInt(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 9.2e18)
        return INT64_MAX;
    if (d <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(std::llround(d));
}

}  // namespace

// Checks no ranges; Parse does that through CheckedCivil before it calls here.
DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
    return DateTime{DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                    hour * 3600 + minute * 60 + second};
}

void DateTime::ToCivil(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    // Before 1970 the remainder is negative, so a day is borrowed: -1 second becomes day -1 with
    // 86399 seconds left, 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    CivilFromDays(days, year, month, day);
    hour = static_cast<int>(rem / 3600);
    minute = static_cast<int>(rem / 60 % 60);
    second = static_cast<int>(rem % 60);
}

std::string DateTime::ToString() const {
    int y, mo, d, h, mi, s;
    ToCivil(y, mo, d, h, mi, s);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number the `n` digits at `p` spell; -1 when one is no digit.
int FixedDigits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // Valid digits never make a negative number, so -1 can't be mistaken for a result. The
        // caller must have made sure that `n` characters are there.
        if (!IsDigit(p[i]))
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// Past the seconds' fraction.
std::string_view PastFraction(std::string_view rest) {
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        while (!rest.empty() && IsDigit(rest.front())) rest.remove_prefix(1);
    }
    return rest;
}

// A time zone suffix from a timestamp-with-zone column is ignored (the wall clock counts);
// anything else after the time is no date.
std::optional<DateTime> CheckedCivil(int y, int mo, int d, int h, int mi, int s, std::string_view rest) {
    if (!rest.empty() && rest.front() != '+' && rest.front() != '-' && rest.front() != 'Z')
        return std::nullopt;
    // Second 60 is let through for leap seconds and carries over: 23:59:60 becomes midnight of the
    // next day.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    return DateTime::FromCivil(y, mo, d, h, mi, s);
}

}  // namespace

std::optional<DateTime> DateTime::Parse(std::string_view text) {
    // The shape the databases give, "YYYY-MM-DD HH:MM:SS" or the date alone, is read digit
    // by digit: a refresh of the drivers reads a few for each of thousands of rows. Any other
    // shape takes the general way below, which reads these the same. A text ends at its first
    // NUL, as the general way's C string does.
    const std::string_view v = text.substr(0, text.find('\0'));
    const char* c = v.data();
    // The length is tested first, since the fixed positions are read without further checks.
    if (v.size() >= 10 && c[4] == '-' && c[7] == '-') {
        const int y = FixedDigits(c, 4), mo = FixedDigits(c + 5, 2), d = FixedDigits(c + 8, 2);
        if (y >= 0 && mo >= 0 && d >= 0) {
            if (v.size() == 10)
                return CheckedCivil(y, mo, d, 0, 0, 0, {});
            if (v.size() >= 19 && (c[10] == ' ' || c[10] == 'T') && c[13] == ':' && c[16] == ':') {
                const int h = FixedDigits(c + 11, 2), mi = FixedDigits(c + 14, 2), s = FixedDigits(c + 17, 2);
                if (h >= 0 && mi >= 0 && s >= 0)
                    return CheckedCivil(y, mo, d, h, mi, s, PastFraction(v.substr(19)));
            }
        }
    }
    std::string t(v);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = 0;
    // Takes short fields too, such as "2024-1-5". %n stores how many characters were used but
    // doesn't count as a field, so three means a whole date.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3)
        return std::nullopt;
    // A tail of `t`: its data stays a C string for the scans.
    std::string_view rest = std::string_view(t).substr(static_cast<std::size_t>(n));
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == 'T')) {
        int m = 0;
        if (std::sscanf(rest.data() + 1, "%2d:%2d%n", &h, &mi, &m) != 2)
            return std::nullopt;
        // `m` was counted from behind the separator, hence the extra 1. For "2024-1-5 7:05" the
        // scan uses 4 characters, 5 are dropped and the seconds stay 0.
        rest.remove_prefix(1 + static_cast<std::size_t>(m));
        if (!rest.empty() && rest.front() == ':') {
            if (std::sscanf(rest.data() + 1, "%2d%n", &s, &m) != 1)
                return std::nullopt;
            rest = PastFraction(rest.substr(1 + static_cast<std::size_t>(m)));
        }
    }
    return CheckedCivil(y, mo, d, h, mi, s, rest);
}

std::time_t DateTime::ToLocalTime() const {
    int y, mo, d, h, mi, s;
    ToCivil(y, mo, d, h, mi, s);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Negative tells mktime to work out itself whether summer time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

DateTime DateTime::FromLocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return FromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Units are ten-thousandths, so 12.5 is stored as 125000; further decimals are rounded away.
Currency Currency::FromDouble(double v) {
    return Currency{DoubleToInt(v * 10000.0)};
}

std::string Currency::ToString() const {
    std::int64_t a = units < 0 ? -units : units;
    std::string s = std::to_string(a / 10000);
    std::int64_t frac = a % 10000;
    if (frac) {
        char buf[8];
        // Padded to four digits before the trailing zeros go: 500 units give "0500", then "05",
        // hence "0.05" and not "0.5".
        std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(frac));
        std::string f(buf);
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
    }
    // The sign is put on last, as the whole part of -0.05 is 0 and would lose it.
    return units < 0 ? "-" + s : s;
}

std::int64_t Value::asInt() const {
    switch (type()) {
        case Type::Null:
            return 0;
        case Type::Int:
            return std::get<std::int64_t>(v_);
        case Type::Float:
            return DoubleToInt(std::get<double>(v_));
        case Type::Currency:
            return DoubleToInt(std::get<Currency>(v_).ToDouble());
        case Type::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Text: {
            const auto& t = std::get<std::string>(v_);
            std::int64_t i;
            // Whole numbers are read as such first, because a double can't hold every integer
            // above 2^53. What fails here, such as "2,5" or twenty nines, goes through a double
            // and comes out as 3 or clamped to INT64_MAX.
            if (ParseInteger(t, i))
                return i;
            double d;
            return ParseNumber(t, d) ? DoubleToInt(d) : 0;
        }
        case Type::DateTime:
            return std::get<DateTime>(v_).secs;
        case Type::Blob:
            return 0;
    }
    return 0;
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Null:
            return 0.0;
        case Type::Int:
            return static_cast<double>(std::get<std::int64_t>(v_));
        case Type::Float:
            return std::get<double>(v_);
        case Type::Currency:
            return std::get<Currency>(v_).ToDouble();
        case Type::Bool:
            return std::get<bool>(v_) ? 1.0 : 0.0;
        case Type::Text: {
            double d;
            return ParseNumber(std::get<std::string>(v_), d) ? d : 0.0;
        }
        case Type::DateTime:
            return static_cast<double>(std::get<DateTime>(v_).secs);
        case Type::Blob:
            return 0.0;
    }
    return 0.0;
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Null:
            return false;
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Text: {
            const auto& t = std::get<std::string>(v_);
            // Setting bit 0x20 folds ASCII capitals to small letters, so "TRUE" and "True" count.
            // Other words are no number and give false.
            if (t.size() == 4 && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' && (t[2] | 0x20) == 'u' &&
                (t[3] | 0x20) == 'e')
                return true;
            return asDouble() != 0.0;
        }
        case Type::Blob:
            return false;
        default:
            return asDouble() != 0.0;
    }
}

std::string Value::asText() const {
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Int:
            return std::to_string(std::get<std::int64_t>(v_));
        case Type::Float: {
            char buf[40];
            // Fifteen digits print 0.1 as "0.1", without the binary noise that seventeen would
            // show.
            std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v_));
            return buf;
        }
        case Type::Currency:
            return std::get<Currency>(v_).ToString();
        case Type::Bool:
            return std::get<bool>(v_) ? "1" : "0";
        case Type::Text:
            return std::get<std::string>(v_);
        case Type::DateTime:
            return std::get<DateTime>(v_).ToString();
        case Type::Blob:
            return std::get<Blob>(v_).bytes;
    }
    return {};
}

Currency Value::asCurrency() const {
    switch (type()) {
        case Type::Currency:
            return std::get<Currency>(v_);
        // Whole amounts are scaled as integers and take no detour through a double.
        case Type::Int:
            return Currency{std::get<std::int64_t>(v_) * 10000};
        default:
            return Currency::FromDouble(asDouble());
    }
}

DateTime Value::asDateTime() const {
    // A missing or unreadable date looks like a default DateTime here; asOptionalDateTime tells
    // the two apart.
    return asOptionalDateTime().value_or(DateTime{});
}

std::optional<DateTime> Value::asOptionalDateTime() const {
    switch (type()) {
        case Type::DateTime:
            return std::get<DateTime>(v_);
        case Type::Text:
            return DateTime::Parse(std::get<std::string>(v_));
        // Numbers are not taken as seconds, although asInt gives a date's seconds.
        default:
            return std::nullopt;
    }
}

Blob Value::asBlob() const {
    if (type() == Type::Blob)
        return std::get<Blob>(v_);
    return Blob{asText()};
}

bool SameValue(const Value& a, const Value& b) {
    auto numeric = [](Type t) {
        return t == Type::Int || t == Type::Float || t == Type::Currency || t == Type::Bool;
    };
    // Null equals only Null, not 0 or an empty text.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (numeric(a.type()) && numeric(b.type())) {
        // Two integers are compared exactly: 9007199254740992 and 9007199254740993 would be equal
        // as doubles.
        if (a.type() == Type::Int && b.type() == Type::Int)
            return a.asInt() == b.asInt();
        return a.asDouble() == b.asDouble();
    }
    // A text matches a date when it parses to the same second, so "2024-01-05" equals that day's
    // midnight. A number or an unreadable text never matches one.
    if (a.type() == Type::DateTime || b.type() == Type::DateTime) {
        auto da = a.asOptionalDateTime(), db = b.asOptionalDateTime();
        return da && db && *da == *db;
    }
    // With a text on one side, the spelling decides: Int 1 equals "1" but not "1.0".
    return a.asText() == b.asText();
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // NUL is legal UTF-8 but refused here all the same.
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            // Stray continuation bytes, 0xC0 and 0xC1 (which could only begin overlong forms) and
            // everything from 0xF5 up.
            return false;
        }
        // Must come before the bytes behind the first are read: a sequence cut off at the end of
        // the text is invalid.
        if (i + len > text.size())
            return false;
        const unsigned second = static_cast<unsigned char>(text[i + 1]);
        // The narrowed range does the work for the special first bytes: ED A0 80, a surrogate,
        // fails because A0 is above 9F.
        if (second < lo || second > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

// Looks at Text values only, so a Blob may hold any bytes. The message counts parameters from 1
// and leaves out the text itself.
void RequireValidTextParams(const std::vector<Value>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].type() == Type::Text && !IsValidUtf8(params[i].asText()))
            throw DbError("Text parameter " + std::to_string(i + 1) + " is not valid UTF-8.",
                          DbError::Kind::Statement);
    }
}

}  // namespace dorvik::db
