// Values of the database layer: what a column or a parameter holds, with the reading
// rules the programs rely on (a NULL integer reads 0, a NULL text reads "", ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/db/currency.h"
#include "platform/db/datetime.h"

namespace dorvik::db {

enum class Type { Null, Int, Float, Currency, Bool, Text, DateTime, Blob };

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

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

  private:
    std::variant<std::monostate, std::int64_t, double, Currency, bool, std::string, DateTime, Blob> v_;
};

}  // namespace dorvik::db
