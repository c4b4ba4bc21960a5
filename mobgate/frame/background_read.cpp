/*
 * Runs slow database reads on a separate thread and hands their end back to the thread that asked.
 * Ask wakes the loop in Run, which reads on its own connection, stores the outcome and sets the
 * done event; Finished must then be called before another Ask is accepted. QueuedReads puts a
 * bounded queue in front of one such reader, with Pass applying the ended read before StartNext
 * admits the next.
 */
#include "mobgate/frame/background_read.h"

#include <pthread.h>

#include <algorithm>

#include "platform/db/connection.h"
#include "platform/sys/thread.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

BackgroundRead::BackgroundRead(std::string name, std::function<void(dorvik::db::Connection&)> read,
                               bool answers, std::string pass)
    : name_(std::move(name)), pass_(std::move(pass)), read_(std::move(read)), answers_(answers) {}

BackgroundRead::~BackgroundRead() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundRead::Ask() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (asked_ || running_ || untaken_)
            return false;
        // The flag is set under the lock before the thread exists, so a first request is found by
        // the wait in Run even if the notification comes too early.
        asked_ = untaken_ = true;
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
    return true;
}

bool BackgroundRead::Finished() {
    std::lock_guard<std::mutex> g(lock_);
    done_.Reset();
    untaken_ = false;
    return ok_;
}

void BackgroundRead::Run() {
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    if (!answers_) {
        dorvik::sys::LowerCurrentThreadPriority(10);
        dorvik::sys::ShortenCurrentThreadTurns(false);
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return stop_ || asked_; });
            if (stop_)
                return;
            asked_ = false;
            running_ = true;
        }
        bool ok = false;
        try {
            // The connection is kept from one read to the next; an exception drops it, so the next
            // read opens a new one.
            if (!connection_ || !connection_->isOpen())
                connection_ = dorvik::db::Connection::Open(sk::Sql().Settings().connectionDef(), [this] {
                    std::lock_guard<std::mutex> g(lock_);
                    return stop_;
                });
            if (!pass_.empty())
                sk::WriteLog("SQL: ADO SQL CS CAPTURE " + pass_, 2);
            read_(*connection_);
            ok = true;
        } catch (const std::exception& e) {
            sk::WriteLog("SQL: " + name_ + ": " + e.what(), 0);
            connection_.reset();
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            running_ = false;
            ok_ = ok;
        }
        done_.Set();
    }
}

QueuedReads::QueuedReads(std::string name, std::size_t waiting, std::size_t perOwner)
    : limit_(waiting),
      perOwner_(perOwner),
      reader_(
          std::move(name), [this](dorvik::db::Connection& c) { current_.read(c); }, true) {}

bool QueuedReads::Add(Read read) {
    const auto mine =
        std::count_if(waiting_.begin(), waiting_.end(), [&](const Read& r) { return r.owner == read.owner; });
    // Only waiting reads count, not the one running: with perOwner 2, an owner can have one
    // running and two waiting, and his fourth is refused.
    if (waiting_.size() >= limit_ || static_cast<std::size_t>(mine) >= perOwner_)
        return false;
    waiting_.push_back(std::move(read));
    if (!running_)
        StartNext();
    return true;
}

void QueuedReads::Pass() {
    if (!running_ || !reader_.Done().IsSet())
        return;
    const bool ok = reader_.Finished();
    // Cleared before the callback, so a read that done adds can start at once; the StartNext below
    // then finds running_ set and does nothing.
    running_ = false;
    Read ended = std::move(current_);
    current_ = {};
    ended.done(ok);
    StartNext();
}

void QueuedReads::StartNext() {
    while (!running_ && !waiting_.empty()) {
        Read next = std::move(waiting_.front());
        waiting_.pop_front();
        if (!next.gate())
            continue;
        // Filled before Ask, because the reader's thread calls current_.read as soon as it wakes.
        current_ = std::move(next);
        running_ = reader_.Ask();
    }
}

}  // namespace mobgate
