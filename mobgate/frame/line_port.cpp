#include "mobgate/frame/line_port.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

namespace {

// A flood from outside makes the input lock as contended as it likes: what the lock's waits
// tell is bounded a second as any line a peer can cause.
void LogLevel1(std::string_view line) {
    sk::WriteLogLimited(line, "", line, 1);
}

// Made once: the input lock is taken for every read of every connection.
const sys::BusyLog& LogLevel1Hook() {
    static const sys::BusyLog hook = LogLevel1;
    return hook;
}

}  // namespace

LinePort::LinePort(std::string who)
    : who_(std::move(who)),
      postBusy_(who_ + ": PostDataToQueue Critical Section BUSY"),
      postFree_(who_ + ": PostDataToQueue Critical Section is FREE"),
      processBusy_(who_ + ": ProcessSocketCommand Critical Section BUSY"),
      processFree_(who_ + ": ProcessSocketCommand Critical Section FREE") {}
LinePort::~LinePort() = default;

void LinePort::SetCommandsEvent(sys::Event* commands) {
    commands_ = commands;
}

void LinePort::SetListenSettings(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    port_ = port;
    keepAlive_ = keepAlive;
    rcvBuf_ = rcvBuf;
    sndBuf_ = sndBuf;
}

bool LinePort::StartSocketThread(const char* threadName) {
    {
        sys::CriticalSectionGuard g(InLinesLock);
        waiting_.clear();
        turns_.clear();
        answeredHere_.clear();
    }
    handled_.clear();
    OutLines.clear();
    SocketsToClose.clear();
    if (!socketThread_.Start(
            [this] {
                sk::PrepareCrashStackForThread();
                try {
                    SocketThread();
                } catch (...) {
                    Log(who_ + ": unknown exception", 0);
                }
            },
            threadName)) {
        Log(who_ + ": cannt create socket thread", 0);
        return false;
    }
    return true;
}

bool LinePort::Serve(sys::Event& shutdown) {
    if (!Listen(port_, keepAlive_, rcvBuf_, sndBuf_))
        return false;
    serving_ = std::this_thread::get_id();
    // Greetings and answers leave from here: they take the core before bulk work.
    sys::ShortenCurrentThreadTurns();
    WatchFd(shutdown.fd());
    bool stop = shutdown.IsSet();
    for (;;) {
        // A pass closes the connection whose bytes made it throw; whatever escapes even
        // that is logged, and the port serves on.
        try {
            Accept(stop ? 0 : 1000);
        } catch (const std::exception& e) {
            Log(who_ + ": socket pass failed: " + e.what(), 0);
        } catch (...) {
            Log(who_ + ": socket pass failed", 0);
        }
        // Ends of the closes that follow the pass's own wake-up.
        if (wakePending_)
            OnPassServed();
        if (std::exchange(stepHerePending_, false)) {
            MainWorkerLock* state = stateHere_.load();
            if (!state || !StepHere(*state))
                WakeWorker();
        }
        if (stop)
            return true;
        // When every core is busy the kernel queues the worker just woken on this core, and a
        // short turn ends only at the scheduler's next tick (up to 4 ms): the passes that follow
        // (a keep-alive round's answers, a crowd's logins) would hold its lines back that long.
        // The core is given up once the pass's lock is released; an idle core elsewhere has
        // taken the worker already, and the call returns at once.
        if (std::exchange(workerWoken_, false))
            std::this_thread::yield();
        // The event wakes the pass itself; then one more pass sends what is handed over.
        stop = WatchedFdFired() && shutdown.IsSet();
    }
}

std::size_t LinePort::QueuedLines() {
    sys::CriticalSectionGuard g(InLinesLock);
    std::size_t n = 0;
    for (const auto& [socket, w] : waiting_) n += w.lines.size();
    return n;
}

void LinePort::SetOwner(sk::ConnId socket, int owner) {
    if (socket == 0)
        return;
    sys::CriticalSectionGuard g(InLinesLock);
    if (auto it = waiting_.find(socket); it != waiting_.end())
        it->second.owner = owner;
}

std::vector<std::pair<sk::ConnId, int>> LinePort::TakeAnsweredHere() {
    std::vector<std::pair<sk::ConnId, int>> taken;
    sys::CriticalSectionGuard g(InLinesLock);
    taken.swap(answeredHere_);
    for (const auto& [socket, owner] : taken)
        if (auto it = waiting_.find(socket); it != waiting_.end())
            it->second.answeredHere = false;
    return taken;
}

std::string LinePort::PeerAddress(sk::ConnId socket) {
    if (socket != 0 && socket == handling_)
        return handlingAddress_;
    sys::CriticalSectionGuard g(InLinesLock);
    auto it = waiting_.find(socket);
    return it == waiting_.end() ? std::string() : it->second.address;
}

bool LinePort::TakeTurn(sk::ConnId socket, Waiting& w) {
    if (w.inTurn)
        return false;
    w.inTurn = true;
    turns_.push_back(socket);
    // The event stays set while a connection has its turn (it is reset only when a pass
    // leaves no turn): only the first turn into an empty list needs to set it.
    return turns_.size() == 1;
}

bool LinePort::PostDataToQueue(sk::TKelvorClientConnection& c) {
    if (c.inBuffer.empty())
        return false;
    if (sk::BufferFindCrLf(c.inBuffer) == 0) {
        // Line ends without a line before them are dropped.
        std::size_t n = 0;
        while (n < c.inBuffer.size() && (c.inBuffer[n] == '\r' || c.inBuffer[n] == '\n')) ++n;
        c.inBuffer.erase(0, n);
        return false;
    }
    // The complete lines of the buffer, counted before any is cut: a flooder's are never
    // copied.
    std::size_t complete = 0, completeBytes = 0;
    for (std::size_t at = c.inBuffer.find("\r\n"); at != std::string::npos;
         at = c.inBuffer.find("\r\n", at + 2)) {
        ++complete;
        completeBytes = at;
    }
    bool wake = false;
    bool queued = false;
    std::size_t floodLines = 0, floodBytes = 0;
    // The socket thread's own buffer: an answer costs no allocation of its own.
    std::string& answers = answers_;
    answers.clear();
    {
        sys::CriticalSectionGuard g(InLinesLock, postBusy_, postFree_, LogLevel1Hook());
        Waiting& w = waiting_[c.socket];
        if (w.address.empty()) {
            w.address = c.peerAddress;
            w.logShare = c.logShare;
        }
        // Lines at the front that the socket thread answers itself, while nothing the
        // connection sent before is still on its way through the main worker thread.
        if (w.lines.empty() && w.withWorker == 0 && w.answersIn <= HandedTaken()) {
            std::size_t from = 0;
            for (std::size_t end; complete > 0 && (end = c.inBuffer.find("\r\n", from)) != std::string::npos;
                 --complete) {
                std::string_view line(c.inBuffer.data() + from, end - from);
                line = line.substr(0, line.find('\0'));
                if (!AnswerHere(line, w.owner, answers))
                    break;
                from = end + 2;
            }
            if (from > 0) {
                c.inBuffer.erase(0, from);
                completeBytes = complete == 0 ? 0 : completeBytes - from;
                if (w.owner != 0 && !w.answeredHere) {
                    w.answeredHere = true;
                    answeredHere_.emplace_back(c.socket, w.owner);
                }
            }
        }
        if (w.lines.size() + complete > kMaxWaitingLines || w.bytes + completeBytes > kMaxWaitingBytes) {
            floodLines = w.lines.size() + complete;
            floodBytes = w.bytes + completeBytes;
            w.lines.clear();
            w.bytes = 0;
        } else {
            std::string line;
            while (sk::BufferCutLine(c.inBuffer, line)) {
                w.bytes += line.size();
                w.lines.push_back(std::move(line));
                line.clear();
                queued = true;
            }
            if (queued)
                wake = TakeTurn(c.socket, w);
        }
    }
    if (floodLines != 0) {
        // Nothing of a flooder is handled: its lines go with its connection.
        c.inBuffer.clear();
        LogLimited(who_ + ": connection closed as a flooder", c.peerAddress,
                   who_ + ": " + std::to_string(floodLines) + " lines (" + std::to_string(floodBytes) +
                       " bytes) not yet handled, connection closed as a flooder " + c.peerAddress,
                   0);
        RequestCloseLocked(c);
        return false;
    }
    if (!answers.empty())
        WriteLocked(c, answers);
    // The worker is woken once at the end of the socket thread's pass, however many
    // connections' lines the pass queued.
    if (wake)
        wakePending_ = true;
    return queued;
}

void LinePort::OnConnectionClosed(sk::ConnId socket) {
    if (socket == 0)
        return;
    bool wake = false;
    {
        sys::CriticalSectionGuard g(InLinesLock);
        Waiting& w = waiting_[socket];
        w.ended = true;
        wake = TakeTurn(socket, w);
    }
    if (!wake)
        return;
    // On the socket thread, while it may handle the end itself, the wake waits for the end of
    // its pass as a line's does; a close elsewhere (an answer that closes, sent by the main
    // worker thread) wakes at once.
    if (stateHere_.load() && std::this_thread::get_id() == serving_)
        wakePending_ = true;
    else if (commands_)
        commands_->Set();
}

void LinePort::DropWaiting(sk::ConnId socket) {
    sys::CriticalSectionGuard g(InLinesLock);
    auto it = waiting_.find(socket);
    if (it == waiting_.end())
        return;
    it->second.lines.clear();
    it->second.bytes = 0;
}

void LinePort::ProcessSocketCommand() {
    struct Share {
        sk::ConnId socket = 0;
        std::string address;
        std::vector<std::string> lines;
        bool ended = false;
        std::shared_ptr<sk::ConnectionLogShare> logShare;
    };
    std::vector<Share> batch;
    {
        sys::CriticalSectionGuard g(InLinesLock, processBusy_, processFree_, LogLevel1Hook());
        const std::size_t turns = turns_.size();
        batch.reserve(turns);
        for (std::size_t k = 0; k < turns; ++k) {
            const sk::ConnId socket = turns_.front();
            turns_.pop_front();
            auto it = waiting_.find(socket);
            if (it == waiting_.end())
                continue;
            Waiting& w = it->second;
            Share share{socket, w.address, {}, false, w.logShare};
            ++w.withWorker;
            const std::size_t n = std::min(kLinesPerPass, w.lines.size());
            share.lines.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                w.bytes -= w.lines.front().size();
                share.lines.push_back(std::move(w.lines.front()));
                w.lines.pop_front();
            }
            if (!w.lines.empty()) {
                turns_.push_back(socket);
            } else if (w.ended) {
                share.ended = true;
                waiting_.erase(it);
            } else {
                w.inTurn = false;
            }
            batch.push_back(std::move(share));
        }
        if (turns_.empty() && commands_)
            commands_->Reset();
    }
    for (Share& share : batch) {
        // What handling the connection's lines and its end writes is bounded by its share.
        sk::LogShareScope logShare(std::move(share.logShare));
        handling_ = share.socket;
        handlingAddress_ = std::move(share.address);
        for (const std::string& line : share.lines) {
            bool keep = false;
            try {
                keep = HandleLine(share.socket, line);
            } catch (const std::exception& e) {
                LogLimited(who_ + ": line failed", handlingAddress_,
                           who_ + ": line of " + handlingAddress_ + " socket=" +
                               std::to_string(share.socket) + " failed: " + e.what() + ", connection closed",
                           0);
            } catch (...) {
                LogLimited(who_ + ": line failed", handlingAddress_,
                           who_ + ": line of " + handlingAddress_ +
                               " socket=" + std::to_string(share.socket) + " failed, connection closed",
                           0);
            }
            if (!keep) {
                if (sk::AdvancedLog() >= 1)
                    LogLimited(who_ + ": ProcessSocketCommand disconnect", handlingAddress_,
                               who_ + ": ProcessSocketCommand disconnect", 1);
                SocketsToClose.push_back(share.socket);
                // What the refused peer sent after this line is not handled.
                if (!share.ended)
                    DropWaiting(share.socket);
                break;
            }
        }
        handled_.push_back(share.socket);
        if (share.ended) {
            try {
                HandleClosed(share.socket);
            } catch (const std::exception& e) {
                Log(who_ + ": end of socket=" + std::to_string(share.socket) + " failed: " + e.what(), 0);
            }
        }
    }
    handling_ = 0;
    handlingAddress_.clear();
}

void LinePort::HandOverAnswers() {
    // A pass's few answers leave from here when the socket thread has nothing before them.
    if (!handing_.empty())
        lastHandOver_ = SendOrHandOver(handing_);
    if (handled_.empty())
        return;
    sys::CriticalSectionGuard g(InLinesLock);
    for (sk::ConnId socket : handled_) {
        auto it = waiting_.find(socket);
        if (it == waiting_.end())
            continue;
        Waiting& w = it->second;
        if (w.withWorker > 0)
            --w.withWorker;
        w.answersIn = lastHandOver_;
    }
    handled_.clear();
}

void LinePort::ProcessSocketOutData() {
    if (OutLines.empty()) {
        HandOverAnswers();
        return;
    }
    // Each connection's lines become one piece of output, sent by the socket thread with
    // one send; the connections lock is not taken here at all.
    // A line for many connections keeps its place: the lines after it start new pieces.
    outIndex_.clear();
    std::size_t pieceStart = handing_.size();
    for (SocketLine& l : OutLines) {
        if (l.to) {
            handing_.push_back(sk::HandedOutput::Once(l.onceKey, std::move(l.shared), std::move(l.to)));
            pieceStart = handing_.size();
            continue;
        }
        auto [at, fresh] = outIndex_.try_emplace(l.socket, handing_.size());
        if (!fresh && at->second < pieceStart)
            at->second = handing_.size(), fresh = true;
        if (fresh)
            handing_.push_back(sk::HandedOutput{l.socket, {}, false});
        handing_[at->second].bytes.append(l.Text());
    }
    OutLines.clear();
    HandOverAnswers();
}

void LinePort::ProcessSocketShutdown() {
    if (SocketsToClose.empty())
        return;
    // Behind the output handed over before, so a refusal's answer goes out first.
    for (sk::ConnId s : SocketsToClose) handing_.push_back(sk::HandedOutput{s, {}, true});
    SocketsToClose.clear();
    HandOverAnswers();
    if (sk::AdvancedLog() >= 1)
        LogLimited(who_ + ": ProcessSocketShutdown success", "", who_ + ": ProcessSocketShutdown success", 1);
}

void LinePort::OnPassServed() {
    if (!wakePending_)
        return;
    wakePending_ = false;
    if (stateHere_.load()) {
        sys::CriticalSectionGuard g(InLinesLock);
        if (TurnsForHere()) {
            stepHerePending_ = true;
            return;
        }
    }
    WakeWorker();
}

void LinePort::WakeWorker() {
    if (commands_) {
        commands_->Set();
        workerWoken_ = true;
    }
}

bool LinePort::TurnsForHere() const {
    if (turns_.empty() || turns_.size() > kHandledHere)
        return false;
    std::size_t lines = 0;
    for (sk::ConnId socket : turns_) {
        auto it = waiting_.find(socket);
        if (it == waiting_.end())
            continue;
        // An end this thread may not handle, and a connection whose earlier lines are with the
        // worker, stay the worker's.
        const Waiting& w = it->second;
        if ((w.ended && !EndsHandledHereToo()) || w.withWorker != 0)
            return false;
        lines += w.lines.size();
        if (lines > kHandledHere)
            return false;
        for (const std::string& line : w.lines)
            if (!HandledHereToo(line))
                return false;
    }
    return true;
}

bool LinePort::StepHere(MainWorkerLock& state) {
    if (!state.try_lock())
        return false;
    // The right may have been taken back (the stop takes it before it ends the sessions under
    // this lock) after this thread read it.
    if (stateHere_.load() != &state) {
        state.unlock();
        return false;
    }
    try {
        LinesStep();
    } catch (const std::exception& e) {
        Log(who_ + ": lines handled on the socket thread failed: " + e.what(), 0);
    } catch (...) {
        Log(who_ + ": lines handled on the socket thread failed", 0);
    }
    state.unlock();
    // A connection with more than a pass's share keeps its turn for the worker.
    sys::CriticalSectionGuard g(InLinesLock);
    if (!turns_.empty())
        WakeWorker();
    return true;
}

void LinePort::LinesStep() {
    ProcessSocketCommand();
    ProcessSocketOutData();
    ProcessSocketShutdown();
}

void LinePort::QueueLine(sk::ConnId socket, std::string text) {
    if (socket == 0)
        return;
    OutLines.push_back(SocketLine{.socket = socket, .text = AsLine(std::move(text))});
}

std::string LinePort::AsLine(std::string text) {
    // One pass for both line ends; a reply without any is only looked at.
    std::erase_if(text, [](char ch) { return ch == '\n' || ch == '\r'; });
    text += "\r\n";
    return text;
}

}  // namespace mobgate
