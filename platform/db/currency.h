// Money as the database keeps it, from the table to the screen and the wire.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace dorvik::db {

// Fixed-point money: a count of ten-thousandths.
struct Currency {
    std::int64_t units = 0;
    static Currency FromDouble(double v);
    double ToDouble() const { return static_cast<double>(units) / 10000.0; }
    std::string ToString() const;  // "12.5", "-3.0001", "0"
    friend bool operator==(const Currency&, const Currency&) = default;
    friend auto operator<=>(const Currency&, const Currency&) = default;
};

}  // namespace dorvik::db
