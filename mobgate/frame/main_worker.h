// Who may touch the drivers' server's state. The main worker thread holds the state lock
// while it works on a wake; the stop and a test stepping the server take it as well. It is
// checked twice: the compiler's thread check (clang's thread-safety analysis, which the build
// runs over the server's sources) refuses code that reaches a guarded part where the lock is
// not held, and at run time the lock remembers which thread holds it, so a part kept as
// MainWorkerOnly refuses a caller that does not hold it instead of racing the main worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// The attributes of the compiler's thread check; other compilers see nothing.
#if defined(__clang__)
#define DORVIK_THREAD_ATTR(...) __attribute__((__VA_ARGS__))
#else
#define DORVIK_THREAD_ATTR(...)
#endif
#define DORVIK_CAPABILITY(name) DORVIK_THREAD_ATTR(capability(name))
#define DORVIK_SCOPED_CAPABILITY DORVIK_THREAD_ATTR(scoped_lockable)
#define DORVIK_GUARDED_BY(c) DORVIK_THREAD_ATTR(guarded_by(c))
#define DORVIK_REQUIRES(...) DORVIK_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define DORVIK_ACQUIRE(...) DORVIK_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define DORVIK_RELEASE(...) DORVIK_THREAD_ATTR(release_capability(__VA_ARGS__))
#define DORVIK_TRY_ACQUIRE(...) DORVIK_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
// The functions that implement a lock itself, which the check cannot follow.
#define DORVIK_NO_THREAD_CHECK DORVIK_THREAD_ATTR(no_thread_safety_analysis)

namespace mobgate {

// The state lock as the compiler's check knows it. The check cannot follow which server's
// lock a part was handed (a process has one server; tests make more), so to it every
// MainWorkerLock is this one capability; the run-time check tells one lock from another.
class DORVIK_CAPABILITY("state lock") StateLock {};
inline StateLock kStateLock;

// A function, or a part, only the holder of the state lock may run or reach.
#define REQUIRES_STATE_LOCK DORVIK_REQUIRES(::mobgate::kStateLock)
#define GUARDED_BY_STATE_LOCK DORVIK_GUARDED_BY(::mobgate::kStateLock)

// A timed mutex that knows its holder. The compiler's check follows it through StateHold
// and through its own calls; std::lock_guard and std::unique_lock hide the lock from it.
class MainWorkerLock {
  public:
    void lock() DORVIK_ACQUIRE(kStateLock) DORVIK_NO_THREAD_CHECK {
        mutex_.lock();
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() DORVIK_TRY_ACQUIRE(true, kStateLock) DORVIK_NO_THREAD_CHECK {
        if (!mutex_.try_lock())
            return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
        DORVIK_TRY_ACQUIRE(true, kStateLock) DORVIK_NO_THREAD_CHECK {
        if (!mutex_.try_lock_for(wait))
            return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() DORVIK_RELEASE(kStateLock) DORVIK_NO_THREAD_CHECK {
        holder_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    // Whether the calling thread holds the lock (only that thread can have stored its id).
    bool HeldHere() const { return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  private:
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> holder_{};
};

// The state lock held for a scope; Unlock and Lock give it back and take it again inside it.
class DORVIK_SCOPED_CAPABILITY StateHold {
  public:
    explicit StateHold(MainWorkerLock& lock) DORVIK_ACQUIRE(kStateLock) DORVIK_NO_THREAD_CHECK : lock_(lock) {
        lock_.lock();
    }
    ~StateHold() DORVIK_RELEASE() DORVIK_NO_THREAD_CHECK {
        if (held_)
            lock_.unlock();
    }
    StateHold(const StateHold&) = delete;
    StateHold& operator=(const StateHold&) = delete;

    void Unlock() DORVIK_RELEASE() DORVIK_NO_THREAD_CHECK {
        lock_.unlock();
        held_ = false;
    }
    void Lock() DORVIK_ACQUIRE() DORVIK_NO_THREAD_CHECK {
        lock_.lock();
        held_ = true;
    }

  private:
    MainWorkerLock& lock_;
    bool held_ = true;
};

// A part of the server owned by the main worker (or, as a reference, a view of a part handed
// to another part): reached only by the thread holding the state lock. A caller without it
// does not compile under the thread check, and is stopped where it happens at run time.
template <class T>
class MainWorkerOnly {
  public:
    using Part = std::remove_reference_t<T>;

    template <class... Args>
    explicit MainWorkerOnly(const MainWorkerLock& lock, Args&&... args)
        : lock_(lock), value_(std::forward<Args>(args)...) {}
    MainWorkerOnly(const MainWorkerOnly&) = delete;
    MainWorkerOnly& operator=(const MainWorkerOnly&) = delete;

    Part& operator*() REQUIRES_STATE_LOCK {
        Check();
        return value_;
    }
    // A view kept as const reaches its part as const, also when it is a reference.
    const Part& operator*() const REQUIRES_STATE_LOCK {
        Check();
        return value_;
    }
    Part* operator->() REQUIRES_STATE_LOCK { return &**this; }
    const Part* operator->() const REQUIRES_STATE_LOCK { return &**this; }

  private:
    void Check() const {
        if (lock_.HeldHere())
            return;
        std::fputs("PROGRAM: main worker state reached without the state lock\n", stderr);
        std::abort();
    }

    const MainWorkerLock& lock_;
    T value_;
};

}  // namespace mobgate
