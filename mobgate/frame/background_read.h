// A read of the database that would hold the main worker thread for long (the status of a
// whole fleet): run on a thread of its own with a connection of its own, while the main
// worker thread answers the drivers; its result is taken by the main worker thread when
// the done event fires. One read at a time: asking while one runs asks nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/db/fwd.h"
#include "platform/sys/event.h"

namespace mobgate {

class BackgroundRead {
  public:
    // `read` runs on the reader's thread and keeps what it read for `take`; `name` names
    // the thread and the log lines. A refresh's reader runs below the threads that answer
    // (it may come a little later, an answer must not wait for it); a reader an answer
    // waits for (`answers`) runs beside them. A refresh's reader names the pass it reads
    // for (`pass`), as a loader names itself when it takes the main connection: every
    // read it starts is traced under that name.
    BackgroundRead(std::string name, std::function<void(dorvik::db::Connection&)> read, bool answers = false,
                   std::string pass = {});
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

    const std::string name_, pass_;
    std::function<void(dorvik::db::Connection&)> read_;
    const bool answers_;
    dorvik::sys::Event done_{dorvik::sys::ResetMode::kManual};
    std::mutex lock_;
    std::condition_variable wake_;
    bool asked_ = false, running_ = false, untaken_ = false, ok_ = false, stop_ = false;
    std::unique_ptr<dorvik::db::Connection> connection_;
    std::thread thread_;
};

// Reads that peers' commands ask for (a PIN's check): one at a time, in the order asked, on
// a reader of their own, while the main worker thread answers the others. Each read's gate
// runs on the main worker thread just before the read and after every earlier read's end
// was applied, so a limit that earlier answers reach holds for the later ones; a gate that
// answers by itself runs no read. Main worker thread only, but the reader.
class QueuedReads {
  public:
    struct Read {
        std::string owner;           // whose command: his reads waiting at once are bounded
        std::function<bool()> gate;  // false: answered without a read
        std::function<void(dorvik::db::Connection&)> read;  // on the reader's thread
        std::function<void(bool ok)> done;                  // ok false: the database failed (logged)
    };
    // At most `waiting` reads wait, `perOwner` of them for one owner.
    QueuedReads(std::string name, std::size_t waiting, std::size_t perOwner);

    // Queues a read, or runs its gate at once when none is in hand; false (nothing run)
    // when the queue or the owner's share of it is full.
    bool Add(Read read);
    // Set when the read in hand has ended: Pass applies it and lets the next ones in.
    dorvik::sys::Event& Done() { return reader_.Done(); }
    void Pass();
    // Nothing waits, runs or waits to be applied.
    bool Idle() const { return !running_ && waiting_.empty(); }

  private:
    void StartNext();

    const std::size_t limit_, perOwner_;
    std::deque<Read> waiting_;
    bool running_ = false;
    Read current_;  // written here before Ask, read by the reader until Done
    BackgroundRead reader_;
};

}  // namespace mobgate
