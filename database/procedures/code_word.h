// The code word a client logs in to the web site with.
#pragma once

#include <string>

#include "database/procedures/secure_random.h"

namespace dorvik::procedures {

// A code word the client orders with on the web site: six digits from the system's
// cryptographic random source, whatever number the caller passed.
inline std::string NewCodeWord() {
    return SecureRandomDigits(6, true);
}

}  // namespace dorvik::procedures
