// SIGTERM and SIGINT of a service's program reach one watcher thread instead of
// interrupting whatever runs; they end the program as the close question's OK does: the
// window (when there is one) first learns that this is a stop, then the server's waits end.
// Made before any other thread exists, so that every thread inherits the blocked signals.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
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
        watcher_ = std::thread([this] {
            int sig = 0;
            sigwait(&set_, &sig);
            if (ended_) return;
            received_ = true;
            if (quit_) quit_->Request();
            if (requestShutdown_) requestShutdown_();
        });
    }
    ~StopSignals() {
        ended_ = true;
        if (!received_) pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool received() const { return received_; }

private:
    sigset_t set_{};
    ThreadHook* quit_;
    std::function<void()> requestShutdown_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> received_{false};
    std::thread watcher_;
};

}  // namespace sk::window
