// The database's date and time: a wall-clock moment without a time zone.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dorvik::db {

// A wall-clock date and time without a time zone, as the database stores it: seconds
// since 1970-01-01 00:00:00 counted on the civil calendar.
struct DateTime {
    std::int64_t secs = 0;

    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    void ToCivil(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
    // "YYYY-MM-DD HH:MM:SS".
    std::string ToString() const;
    // Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" and the same with a "T".
    static std::optional<DateTime> Parse(std::string_view text);
    // Seconds since 1970 of this wall-clock time read in the local time zone, and back.
    std::time_t ToLocalTime() const;
    static DateTime FromLocalTime(std::time_t t);

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

}  // namespace dorvik::db
