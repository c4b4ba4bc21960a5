// Values of the database layer: what a column or a parameter holds, with the reading
// rules the programs rely on (a NULL integer reads 0, a NULL text reads "", ...).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvik::db {

class DbError : public std::runtime_error {
  public:
    // Why a statement did not run. Only a Statement error is the statement's own fault; the
    // others say nothing about it, and the same statement may go through a moment later.
    enum class Kind {
        Statement,       // the database refused this statement (syntax, constraint, time-out...)
        ConnectionLost,  // the connection is gone (lost, refused, reset, a restarted server)
        Busy,            // another session holds the lock it needs (SQLite's busy, a deadlock)
        Full,            // the database has no room for it now (its disk or its memory is full)
    };

    explicit DbError(const std::string& message, bool connectionLost = false)
        : DbError(message, connectionLost ? Kind::ConnectionLost : Kind::Statement) {}
    DbError(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }
    // The backend dropped the connection: the caller reopens it before the next use.
    bool connectionLost() const { return kind_ == Kind::ConnectionLost; }
    // The database could not be reached or locked, rather than refusing the statement.
    bool databaseUnavailable() const { return kind_ != Kind::Statement; }

  private:
    Kind kind_;
};

enum class Type { Null, Int, Float, Currency, Bool, Text, DateTime, Blob };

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

// Fixed-point money: a count of ten-thousandths.
struct Currency {
    std::int64_t units = 0;
    static Currency FromDouble(double v);
    double ToDouble() const { return static_cast<double>(units) / 10000.0; }
    std::string ToString() const;  // "12.5", "-3.0001", "0"
    friend bool operator==(const Currency&, const Currency&) = default;
    friend auto operator<=>(const Currency&, const Currency&) = default;
};

struct Blob {
    std::string bytes;
    friend bool operator==(const Blob&, const Blob&) = default;
};

class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(v) {}
    Value(Currency v) : v_(v) {}
    Value(DateTime v) : v_(v) {}
    Value(Blob v) : v_(std::move(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Reading rules: NULL reads 0, 0.0, false, "", a zero date, an empty blob. Texts are
    // read as numbers when they hold one (a comma counts as the decimal point), else 0.
    std::int64_t asInt() const;
    int asInt32() const { return static_cast<int>(asInt()); }
    double asDouble() const;
    // Any non-zero number is true; a text is true when it reads as a non-zero number or
    // is "true" (any case).
    bool asBool() const;
    std::string asText() const;
    Currency asCurrency() const;
    DateTime asDateTime() const;
    // The date-time or nothing for NULL and texts that are not dates.
    std::optional<DateTime> asOptionalDateTime() const;
    Blob asBlob() const;

    // The value as an SQL literal, for log lines only (never executed).
    std::string literal() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

  private:
    std::variant<std::monostate, std::int64_t, double, Currency, bool, std::string, DateTime, Blob> v_;
};

// Equality used by locate-by-key and the tests: numbers compare by value across types.
bool SameValue(const Value& a, const Value& b);

}  // namespace dorvik::db
