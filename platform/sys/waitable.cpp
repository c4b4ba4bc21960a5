#include "platform/sys/waitable.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>

namespace dorvik::sys {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so a wait never ends early;
// -1 for an endless wait.
int RemainingMs(bool infinite, Clock::time_point deadline) {
    if (infinite)
        return -1;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// Small lists (the services wait on at most a dozen handles) stay on the stack.
class PollSet {
  public:
    explicit PollSet(std::size_t n) : n_(n) {
        if (n > small_.size())
            big_.resize(n);
    }
    pollfd* data() { return n_ > small_.size() ? big_.data() : small_.data(); }
    pollfd& operator[](std::size_t i) { return data()[i]; }

  private:
    std::size_t n_;
    std::array<pollfd, 16> small_{};
    std::vector<pollfd> big_;
};

// Polls until something is ready; then calls take(i) for each ready index in order.
// take returns true to stop at that index (WaitForAny) or false to go on (WaitForAnyAll).
// Returns 1 when take reported at least one handle, 0 on time-out, -1 on failure.
template <class OnReady>
int PollLoop(std::span<Waitable* const> handles, int timeoutMs, OnReady onReady) {
    const std::size_t n = handles.size();
    if (n == 0)
        return -1;
    const bool infinite = timeoutMs < 0;
    const auto deadline =
        infinite ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    PollSet fds(n);
    for (;;) {
        for (std::size_t i = 0; i < n; ++i) {
            fds[i].fd = handles[i] ? handles[i]->fd() : -1;
            fds[i].events = POLLIN;
            fds[i].revents = 0;
        }
        int rc = ::poll(fds.data(), static_cast<nfds_t>(n), RemainingMs(infinite, deadline));
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (rc > 0) {
            bool any = false;
            for (std::size_t i = 0; i < n; ++i) {
                short re = fds[i].revents;
                if (re & POLLNVAL)
                    return -1;
                if ((re & (POLLIN | POLLHUP | POLLERR)) && handles[i]->consume()) {
                    any = true;
                    if (onReady(static_cast<int>(i)))
                        break;
                }
            }
            if (any)
                return 1;
            // Every ready auto-reset handle was taken by another waiter: wait on.
        }
        if (!infinite && Clock::now() >= deadline)
            return 0;
    }
}

}  // namespace

bool Waitable::IsSignalled() const {
    int f = fd();
    if (f < 0)
        return false;
    pollfd p{f, POLLIN, 0};
    for (;;) {
        int rc = ::poll(&p, 1, 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc > 0 && (p.revents & POLLIN)) {
            Observe();
            return true;
        }
        return false;
    }
}

int WaitForAny(std::span<Waitable* const> handles, int timeoutMs) {
    int found = kWaitTimeout;
    int rc = PollLoop(handles, timeoutMs, [&](int i) {
        found = i;
        return true;  // the lowest ready index; the others stay signalled
    });
    if (rc < 0)
        return kWaitFailed;
    return rc == 0 ? kWaitTimeout : found;
}

int WaitForAny(std::initializer_list<Waitable*> handles, int timeoutMs) {
    return WaitForAny(std::span<Waitable* const>(handles.begin(), handles.size()), timeoutMs);
}

std::vector<int> WaitForAnyAll(std::span<Waitable* const> handles, int timeoutMs) {
    std::vector<int> ready;
    int rc = PollLoop(handles, timeoutMs, [&](int i) {
        ready.push_back(i);
        return false;
    });
    if (rc <= 0)
        ready.clear();
    return ready;
}

std::vector<int> WaitForAnyAll(std::initializer_list<Waitable*> handles, int timeoutMs) {
    return WaitForAnyAll(std::span<Waitable* const>(handles.begin(), handles.size()), timeoutMs);
}

}  // namespace dorvik::sys
