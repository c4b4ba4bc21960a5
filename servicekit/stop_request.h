// The stop signal a service's waits watch, made anew by each start. A stop asked for from
// outside (SIGTERM, the window's close, systemd) before the start has made its event is
// kept: that start sets its new event at once, so its first wait ends.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sys/event.h"

namespace sk {

class StopRequest {
  public:
    // The start's new event (manual reset), set already when a stop was asked for.
    dorvik::sys::Event* Renew() {
        std::lock_guard<std::mutex> g(lock_);
        event_ = std::make_unique<dorvik::sys::Event>(dorvik::sys::ResetMode::kManual);
        if (requested_)
            event_->Set();
        return event_.get();
    }
    // The current event; null before the first start.
    dorvik::sys::Event* Event() const {
        std::lock_guard<std::mutex> g(lock_);
        return event_.get();
    }
    // A stop from outside, from any thread; kept for a start still to come.
    void Request() {
        std::lock_guard<std::mutex> g(lock_);
        requested_ = true;
        if (event_)
            event_->Set();
    }
    // Forgets a kept request (a restart after the stop it asked for).
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        requested_ = false;
    }
    // The program's own stop: the event is set, nothing is kept, so a restart runs.
    void Signal() {
        std::lock_guard<std::mutex> g(lock_);
        if (event_)
            event_->Set();
    }
    // A thread that did not end in time still waits on the event: it is left to that
    // thread, never freed.
    void Abandon() {
        std::lock_guard<std::mutex> g(lock_);
        (void)event_.release();
    }

  private:
    mutable std::mutex lock_;
    bool requested_ = false;
    std::unique_ptr<dorvik::sys::Event> event_;
};

}  // namespace sk
