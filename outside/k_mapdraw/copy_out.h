// Texts handed back through the host's fixed buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace kmap {

// Copies as much as fits and always terminates; the callers say where cutting is allowed.
inline void CopyOut(char* buf, std::size_t size, const std::string& text) {
    if (!buf || size == 0)
        return;
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
}

}  // namespace kmap
