// SIGTERM and SIGINT of a service's program reach one watcher thread instead of
// interrupting whatever runs; they end the program as the close question's OK does: the
// window (when there is one) first learns that this is a stop, then the server's waits end.
// Made before any other thread exists, so that every thread inherits the blocked signals.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "servicekit/window/window_program.h"

namespace sk::window {

class StopSignals {
  public:
    StopSignals(ThreadHook* quit, std::function<void()> requestShutdown)
        : quit_(quit), requestShutdown_(std::move(requestShutdown)) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        // Every signal asks again, until the program ends: one that comes while the first is
        // still being handled is not left pending and lost.
        watcher_ = std::thread([this] {
            for (;;) {
                int sig = 0;
                sigwait(&set_, &sig);
                if (ended_)
                    return;
                if (quit_)
                    quit_->Request();
                if (requestShutdown_)
                    requestShutdown_();
                std::lock_guard<std::mutex> g(lock_);
                arrived_ = true;
                changed_.notify_all();
            }
        });
    }
    ~StopSignals() {
        ended_ = true;
        pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Until a signal has come and the stop it asks for has been requested.
    void Wait() {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return arrived_; });
    }
    // Whether a signal has come.
    bool Stopped() {
        std::lock_guard<std::mutex> g(lock_);
        return arrived_;
    }

  private:
    sigset_t set_{};
    ThreadHook* quit_;
    std::function<void()> requestShutdown_;
    std::atomic<bool> ended_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    bool arrived_ = false;  // under lock_
    std::thread watcher_;
};

}  // namespace sk::window
