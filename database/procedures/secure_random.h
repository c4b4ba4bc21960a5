// Numbers a stranger must not foresee (code words, PIN codes, card numbers), drawn from the
// system's cryptographic random source one by one. A generator seeded once would let the
// holder of one number search its seeds offline and find the batch's others.
#pragma once

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/db/error.h"

namespace dorvik::procedures {

// Fills `size` bytes from the kernel's random source (blocks only until it is seeded at boot).
inline void SystemRandomFill(void* out, std::size_t size) {
    auto* at = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(at + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw db::DbError("нет источника случайных чисел");
        }
        got += static_cast<std::size_t>(n);
    }
}

// Where the random bytes come from; tests put a known source here to see that every
// number is made of its bytes alone.
using RandomFill = void (*)(void* out, std::size_t size);
inline RandomFill g_randomFill = &SystemRandomFill;

// `digits` random digits, the first not 0 when `leadingZero` is false. Each digit comes
// from one byte below 250 (a byte above is skipped), so every digit is equally likely.
inline std::string SecureRandomDigits(int digits, bool leadingZero) {
    std::string s;
    unsigned char bytes[32];
    while (static_cast<int>(s.size()) < digits) {
        g_randomFill(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            if (b >= 250)
                continue;
            const char digit = static_cast<char>('0' + b % 10);
            if (s.empty() && !leadingZero && digit == '0')
                continue;
            s += digit;
            if (static_cast<int>(s.size()) == digits)
                break;
        }
    }
    return s;
}

}  // namespace dorvik::procedures
