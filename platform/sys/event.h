// Event object (CreateEvent / SetEvent / ResetEvent) over eventfd.
#pragma once

#include "platform/sys/waitable.h"

namespace dorvik::sys {

class Event final : public Waitable {
  public:
    // Throws std::system_error when no descriptor can be had (the services cannot run
    // without their shutdown and wake-up events).
    explicit Event(ResetMode mode, bool initiallySet = false);
    ~Event() override;

    // Signals the event. Setting a signalled event changes nothing: an auto-reset event
    // set twice before a wait still wakes one waiter once.
    bool Set();
    // Returns the event to not signalled.
    bool Reset();
    // Signalled now? Does not consume an auto-reset event.
    bool IsSet() const { return IsSignalled(); }
    // Waits up to timeoutMs (kInfinite: no limit); true when signalled. Consumes an
    // auto-reset event.
    bool Wait(int timeoutMs);

    ResetMode Mode() const { return mode_; }

    int fd() const override { return fd_; }
    bool consume() override;

  private:
    int fd_ = -1;
    ResetMode mode_;
};

}  // namespace dorvik::sys
