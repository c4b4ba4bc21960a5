#include "platform/sys/event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace dorvik::sys {

namespace {

// Empties the counter; true when it was above zero (the signal was taken).
bool Drain(int fd) {
    std::uint64_t value = 0;
    for (;;) {
        ssize_t n = ::read(fd, &value, sizeof value);
        if (n == static_cast<ssize_t>(sizeof value))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;  // EAGAIN: not signalled
    }
}

}  // namespace

Event::Event(ResetMode mode, bool initiallySet) : mode_(mode) {
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    if (initiallySet)
        Set();
}

Event::~Event() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool Event::Set() {
    // A non-zero counter is the signal; repeated Sets only add to it and one read (a
    // consume or Reset) clears it whole, so a double Set still wakes one waiter once.
    const std::uint64_t one = 1;
    Publish();
    for (;;) {
        ssize_t n = ::write(fd_, &one, sizeof one);
        if (n == static_cast<ssize_t>(sizeof one))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN only when the counter is near 2^64: it is signalled anyway.
        return n < 0 && errno == EAGAIN;
    }
}

bool Event::Reset() {
    Drain(fd_);
    return true;
}

bool Event::Wait(int timeoutMs) {
    Waitable* self = this;
    return WaitForAny({self}, timeoutMs) == 0;
}

bool Event::consume() {
    if (mode_ == ResetMode::kManual)
        return IsSignalled();
    if (!Drain(fd_))
        return false;
    Observe();
    return true;
}

}  // namespace dorvik::sys
