#include "platform/db/lock_sessions.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/db/backends.h"

namespace dorvik::db {

namespace {

// The start time of a process of this host (clock ticks after boot, the 22nd field of
// /proc/PID/stat); empty when there is no such process.
std::string ProcessStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat))
        return {};
    // The command name in parentheses may hold blanks: the fields are counted after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size())
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22)
            return field;
    return {};
}

}  // namespace

std::string ProcessLockSession() {
    const long pid = static_cast<long>(::getpid());
    return "proc:" + LocalHostName() + ":" + std::to_string(pid) + ":" + ProcessStart(pid);
}

bool ProcessLockSessionAlive(std::string_view token) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = token.find(':', from);
        parts.push_back(token.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos)
            break;
        from = colon + 1;
    }
    if (parts.size() != 4 || parts[0] != "proc")
        return false;
    if (parts[1] != LocalHostName())
        return true;
    long pid = 0;
    const auto [end, error] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), pid);
    if (error != std::errc() || end != parts[2].data() + parts[2].size() || pid <= 0)
        return false;
    const std::string start = ProcessStart(pid);
    return !start.empty() && start == parts[3];
}

}  // namespace dorvik::db
