// A read of the database that would hold the main worker thread for long (the status of a
// whole fleet): run on a thread of its own with a connection of its own, while the main
// worker thread answers the drivers; its result is taken by the main worker thread when
// the done event fires. One read at a time: asking while one runs asks nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/db/connection.h"
#include "platform/sys/event.h"

namespace mobgate {

class BackgroundRead {
public:
    // `read` runs on the reader's thread and keeps what it read for `take`; `name` names
    // the thread and the log lines.
    BackgroundRead(std::string name, std::function<void(dorvik::db::Connection&)> read);
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Asks for a read; false when one is still running, or has ended and Finished has not
    // been called yet (what it read is still to be taken: a new read would write over it).
    bool Ask();
    // Set when a read has ended; Finished resets it and tells whether the read succeeded
    // (a failure is logged, and its connection opened anew for the next read).
    dorvik::sys::Event& Done() { return done_; }
    bool Finished();

private:
    void Run();

    const std::string name_;
    std::function<void(dorvik::db::Connection&)> read_;
    dorvik::sys::Event done_{dorvik::sys::ResetMode::kManual};
    std::mutex lock_;
    std::condition_variable wake_;
    bool asked_ = false, running_ = false, untaken_ = false, ok_ = false, stop_ = false;
    std::unique_ptr<dorvik::db::Connection> connection_;
    std::thread thread_;
};

}  // namespace mobgate
