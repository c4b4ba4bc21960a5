// Who may touch the drivers' server's state. The main worker thread holds the state lock
// while it works on a wake; the stop and a test stepping the server take it as well. The
// lock remembers which thread holds it, so a part kept as MainWorkerOnly refuses a caller
// that does not hold it instead of racing the main worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace mobgate {

// A timed mutex (it may be used with std::lock_guard and std::unique_lock) that knows its
// holder.
class MainWorkerLock {
  public:
    void lock() {
        mutex_.lock();
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex_.try_lock())
            return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
        if (!mutex_.try_lock_for(wait))
            return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        holder_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    // Whether the calling thread holds the lock (only that thread can have stored its id).
    bool HeldHere() const { return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  private:
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> holder_{};
};

// A part of the server owned by the main worker (or, as a reference, a view of the server
// handed to another part): reached only by the thread holding the state lock. A caller without it is a fault
// of the program, stopped where it happens.
template <class T>
class MainWorkerOnly {
  public:
    template <class... Args>
    explicit MainWorkerOnly(const MainWorkerLock& lock, Args&&... args)
        : lock_(lock), value_(std::forward<Args>(args)...) {}
    MainWorkerOnly(const MainWorkerOnly&) = delete;
    MainWorkerOnly& operator=(const MainWorkerOnly&) = delete;

    T& operator*() {
        Check();
        return value_;
    }
    const T& operator*() const {
        Check();
        return value_;
    }
    std::remove_reference_t<T>* operator->() { return &**this; }
    const std::remove_reference_t<T>* operator->() const { return &**this; }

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
