// The code word a client logs in to the web site with.
#pragma once

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/db/value.h"

namespace dorvik::procedures {

// A code word the client orders with on the web site: six digits from the system's
// cryptographic random source, whatever number the caller passed.
inline std::string NewCodeWord() {
    std::uint32_t r = 0;
    std::size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = getrandom(reinterpret_cast<char*>(&r) + got, sizeof r - got, 0);
        if (n < 0) throw db::DbError("нет источника случайных чисел");
        got += static_cast<std::size_t>(n);
    }
    // Rejection keeps every word equally likely.
    constexpr std::uint32_t kLimit = 4294000000u;  // a multiple of 1,000,000
    if (r >= kLimit) return NewCodeWord();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(r % 1000000u));
    return buf;
}

}  // namespace dorvik::procedures
