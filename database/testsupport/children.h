// Child processes of the tests. A test program has threads (servers, timers, the database
// library's), and a forked copy of it may wait forever on a lock one of them held at the
// fork: a child does nothing but exec between its fork and its program, so what it needs
// (arguments, environment) is made before; and it is waited for with a limit, so a child
// that hangs fails the test that waits for it instead of stalling the whole run.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace dorvik::test {

// This program's environment for a child, without the variables named in `unset` or given
// in `set` ("NAME=value"), then with those of `set`.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set,
                                                 const std::vector<std::string>& unset = {}) {
    auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    auto named = [&](std::string_view entry) {
        for (const auto& u : unset)
            if (name(entry) == u)
                return true;
        for (const auto& s : set)
            if (name(entry) == name(s))
                return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!named(*e))
            env.emplace_back(*e);
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// The strings as exec takes them, ended by a null; valid while `strings` is unchanged.
inline std::vector<char*> ExecList(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// The child's status from waitpid, or nothing when it had not ended within `limit`; it is
// then killed and reaped. The limit is kept on the monotonic clock (poll on the child's
// pidfd), so a clock the tests step does not move it.
inline std::optional<int> WaitForChild(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // By the system call: this C library's header declares pidfd_open without C linkage.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n > 0)
                ended = true;
            else if (n < 0 && errno != EINTR)
                break;
        } else {
            // A kernel without pidfds: look again every few milliseconds.
            int status = 0;
            const pid_t got = ::waitpid(child, &status, WNOHANG);
            if (got == child)
                return status;
            if (got < 0 && errno != EINTR)
                return std::nullopt;
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 10);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended)
        return std::nullopt;
    return status;
}

}  // namespace dorvik::test
