// Waitable handles and the wait for any of several of them: the services' stand-in for
// WaitForSingleObject / WaitForMultipleObjects over events and waitable timers.
//
// Each handle is a file descriptor (eventfd, timerfd) that poll reports readable while the
// handle is signalled. A wait reports a handle and, when it is auto-reset, takes its
// signal (so exactly one waiter wakes per signal); a manual-reset handle stays signalled.
#pragma once

#include <atomic>
#include <initializer_list>
#include <span>
#include <vector>

namespace dorvik::sys {

// How a signalled handle returns to not signalled: by the wait that reports it (kAuto)
// or only by an explicit Reset / re-arm (kManual).
enum class ResetMode { kManual, kAuto };

// Results of WaitForAny besides an index.
inline constexpr int kWaitTimeout = -1;  // nothing was signalled within the time-out
inline constexpr int kWaitFailed = -2;   // no handles, or poll failed (a closed descriptor)

// Time-out value for an endless wait.
inline constexpr int kInfinite = -1;

class Waitable {
  public:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

    // The descriptor poll watches (readable, or hung up / in error, while signalled);
    // -1 for a handle that can never be signalled (a timer that could not be created).
    // Do not destroy a handle while another thread waits on it.
    virtual int fd() const = 0;

    // Called by the waits after poll reported the descriptor readable. An auto-reset
    // handle takes its signal and returns true, or returns false when another waiter took
    // it first; a manual-reset handle only confirms that it is still signalled.
    virtual bool consume() = 0;

    // Signalled now? Never takes the signal.
    bool IsSignalled() const;

  protected:
    // What a thread wrote before it signalled a handle is visible to the thread that
    // sees the handle signalled (a release in Publish before the signal, an acquire in
    // Observe after seeing it), in the C++ memory model and for ThreadSanitizer, which
    // cannot see the kernel's ordering of poll and eventfd.
    void Publish() { sync_.fetch_add(1, std::memory_order_release); }
    void Observe() const { (void)sync_.load(std::memory_order_acquire); }

  private:
    mutable std::atomic<unsigned> sync_{0};
};

// Waits until at least one handle is signalled or timeoutMs passes (kInfinite: no
// limit; 0: just look). Returns the LOWEST index among the signalled handles and consumes
// that handle alone when it is auto-reset; every other signalled handle stays signalled
// for the next call. Null entries are allowed and never signal. Returns kWaitTimeout on
// time-out and kWaitFailed for an empty list or a poll error.
int WaitForAny(std::span<Waitable* const> handles, int timeoutMs);
int WaitForAny(std::initializer_list<Waitable*> handles, int timeoutMs);

// As WaitForAny, but returns every index that is signalled at the wake, in index order,
// consuming each auto-reset handle it returns. Empty on time-out (or failure), so a loop
// can run the work of every ready handle per wake and no handle starves another.
std::vector<int> WaitForAnyAll(std::span<Waitable* const> handles, int timeoutMs);
std::vector<int> WaitForAnyAll(std::initializer_list<Waitable*> handles, int timeoutMs);

}  // namespace dorvik::sys
