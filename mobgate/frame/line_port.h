// A TCP port of the drivers' server that speaks in CR LF lines: the driver port, the
// statistics port and the passengers' web port. Its socket thread cuts lines into the
// input queue and wakes the main worker thread through the port's own event, once per
// pass; the main worker thread hands each line to the port's handler, queues the replies
// and the closes, and hands them back in its process steps; the socket base sends them
// (a pass's few answers from the main worker thread itself when nothing handed over before
// waits, others from the socket thread, many and every broadcast from its output thread).
// A few lines the port names (a login) the socket thread may handle itself, under the
// main worker thread's lock, when that thread is idle (HandleHereUnder).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mobgate/frame/main_worker.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/socket_server.h"

namespace mobgate {

// Seconds a connection of the driver port, the statistics port or the passengers' port has
// to log in.
inline constexpr int kLoginTimeout = 120;

struct SocketLine {
    sk::ConnId socket = 0;
    std::string text{};
    bool closed = false;  // not a line: the connection ended
    // One line many drivers get (a withdrawal's REJE): shared rather than copied for each.
    std::shared_ptr<const std::string> shared{};
    // Or the line for every connection of `to` at once (socket 0), told to each at most once
    // while it waits unsent there; `onceKey` names what it tells (an order's withdrawal).
    std::uint64_t onceKey = 0;
    std::shared_ptr<const std::vector<sk::ConnId>> to{};
    std::string_view Text() const { return shared ? std::string_view(*shared) : std::string_view(text); }
};

class LinePort : public sk::TKelvorServerSocket {
  public:
    // What one connection may have waiting for the main worker thread; past either bound
    // it is closed as a flooder. An application that waits for its answers never comes
    // near them.
    static constexpr std::size_t kMaxWaitingLines = 1000;
    static constexpr std::size_t kMaxWaitingBytes = 512 * 1024;
    // Lines one pass takes from each connection: a connection with more waits for the
    // next pass, so every other connection is answered within its own round trip.
    static constexpr std::size_t kLinesPerPass = 16;
    // Lines (and ends) the socket thread handles itself at most at the end of a pass
    // (HandleHereUnder): more are a crowd the main worker thread takes on the other core.
    static constexpr std::size_t kHandledHere = 4;

    // `who` names the port in its log lines ("JAVA", "TKelvorStat").
    explicit LinePort(std::string who);
    ~LinePort() override;

    // The event this port sets when it has queued lines. Each port has its own: an event
    // shared by two ports is reset by one while the other still holds lines, which then
    // wait for whatever wakes the main worker thread next.
    void SetCommandsEvent(dorvik::sys::Event* commands);
    dorvik::sys::Event* CommandsEvent() const { return commands_; }

    // The process steps, on the main worker thread. The first takes a share of every
    // connection's lines in one hold of the input lock and resets the event only when
    // nothing is left, so a line queued after it, or a share left for the next pass, keeps
    // the event set; the handlers then run without the lock, and the socket thread goes on
    // queueing meanwhile. A handler's exception closes only its line's connection.
    void ProcessSocketCommand() REQUIRES_STATE_LOCK;
    void ProcessSocketOutData();
    void ProcessSocketShutdown();
    // The three, as the main worker thread runs them when the port's event wakes it.
    void LinesStep() REQUIRES_STATE_LOCK;
    // From now on the socket thread may run LinesStep itself under `state`, the lock the main
    // worker thread holds while it works (null: never again): at the end of a pass whose
    // waiting lines and ends are few and all the port lets it handle (HandledHereToo,
    // EndsHandledHereToo), when the lock is free. A hand-over to the main worker thread costs
    // a wake-up that, with every core busy, can wait for the scheduler's next tick; a login
    // need not pay it. The program sets it once its main worker loop runs and takes it back
    // when its stop begins; a test stepping the port itself leaves it off.
    void HandleHereUnder(MainWorkerLock* state) { stateHere_.store(state); }

    // Queues a reply as AsLine makes it. Socket 0 is no one.
    void QueueLine(sk::ConnId socket, std::string text);
    // A reply as it goes out: line breaks inside are dropped and CR LF ends it.
    static std::string AsLine(std::string text);

    // Lines in the input queues not yet taken by the main worker thread.
    std::size_t QueuedLines();
    // Who is logged in on the connection (0: nobody), for the lines the socket thread answers
    // itself (AnswerHere). Main worker thread; a connection that has ended is left alone.
    void SetOwner(sk::ConnId socket, int owner);
    // The connections whose lines the socket thread answered itself since the last call, with
    // the owner each had then, each connection once (main worker thread).
    std::vector<std::pair<sk::ConnId, int>> TakeAnsweredHere();
    // The peer's address of a connection that has sent lines (main worker thread: a line
    // being handled always finds its own); empty when unknown.
    std::string PeerAddress(sk::ConnId socket);

    // Slots of the socket base.
    bool PostDataToQueue(sk::TKelvorClientConnection& c) override;
    // The end is queued behind the connection's last lines, so the handler learns of it
    // in order.
    void OnConnectionClosed(sk::ConnId socket) override;
    void OnPassServed() override;

    std::vector<SocketLine> OutLines;
    std::vector<sk::ConnId> SocketsToClose;

  protected:
    // One line of a connection; false closes the connection after the replies queued.
    virtual bool HandleLine(sk::ConnId socket, const std::string& line) REQUIRES_STATE_LOCK = 0;
    // The connection ended (after every line it sent was handled).
    virtual void HandleClosed(sk::ConnId) REQUIRES_STATE_LOCK {}
    // A line the socket thread may answer itself, without a trip to the main worker thread:
    // it is asked only when nothing the connection sent before waits for that thread or for
    // its answers to go out, so answers keep the order of the lines. `owner` is what SetOwner
    // last said of the connection. True when the line is done: `answer` (left empty when
    // there is none) goes out at once. Socket thread; it must read nothing of the main
    // worker thread's.
    virtual bool AnswerHere(std::string_view /*line*/, int /*owner*/, std::string& /*answer*/) {
        return false;
    }
    // A line whose handling reads no database and takes little time, so the socket thread may
    // handle it as the main worker thread would (HandleHereUnder). Socket thread, input lock
    // held: it must read nothing else.
    virtual bool HandledHereToo(std::string_view /*line*/) const { return false; }
    // Likewise for the end of a connection (HandleClosed).
    virtual bool EndsHandledHereToo() const { return false; }
    // Runs on the socket thread: waits for what the port needs before it listens, then
    // calls Serve. Exceptions are logged.
    virtual void SocketThread() = 0;

    void SetListenSettings(int port, bool keepAlive, int rcvBuf, int sndBuf);
    int ListenPort() const { return port_; }
    // Forgets the queues and starts the socket thread.
    bool StartSocketThread(const char* threadName);
    bool JoinSocketThread(int ms) { return socketThread_.Join(ms); }

  public:
    bool SocketThreadRunning() const { return socketThread_.Running(); }

  protected:
    // Listens and serves until `shutdown` is set, then one more pass, so what was handed
    // over goes out. False when the port could not listen.
    bool Serve(dorvik::sys::Event& shutdown);

    const std::string who_;

  private:
    // The lines of one connection waiting for the main worker thread.
    struct Waiting {
        std::string address;
        std::deque<std::string> lines;
        std::size_t bytes = 0;
        bool ended = false;   // the connection is gone: its end follows its last line
        bool inTurn = false;  // in the turn list
        // Shares of its lines the main worker thread has taken and not finished handing the
        // answers of, and the hand-over that carried the last answers: until the socket
        // thread has taken that one, a line answered there would overtake them.
        std::uint32_t withWorker = 0;
        std::uint64_t answersIn = 0;
        int owner = 0;
        bool answeredHere = false;  // in answeredHere_
        // The connection's share of the log: what handling its lines writes is bounded by it.
        std::shared_ptr<sk::ConnectionLogShare> logShare;
    };
    // Puts the connection in the turn list; true when the list was empty (the event is
    // to be set). InLinesLock held.
    bool TakeTurn(sk::ConnId socket, Waiting& w);
    // A connection that was refused: what it still has waiting is not handled.
    void DropWaiting(sk::ConnId socket);
    // Whether the socket thread may handle what waits now itself. InLinesLock held.
    bool TurnsForHere() const;
    // Runs LinesStep here when the state lock is free and the right to is still given; false
    // when it did not (socket thread).
    bool StepHere(MainWorkerLock& state);
    void WakeWorker();

    const std::string postBusy_, postFree_, processBusy_, processFree_;
    dorvik::sys::CriticalSection InLinesLock;
    std::unordered_map<sk::ConnId, Waiting> waiting_;
    // Connections with something to hand over, in turn order.
    std::deque<sk::ConnId> turns_;
    // The connection whose lines the main worker thread is handling now, and its address.
    sk::ConnId handling_ = 0;
    std::string handlingAddress_;
    dorvik::sys::Event* commands_ = nullptr;
    // Lines were queued during the socket thread's pass (socket thread only).
    bool wakePending_ = false;
    // The pass just served woke the main worker thread (socket thread only).
    bool workerWoken_ = false;
    // The pass just served left lines for the socket thread to handle itself, once its lock
    // is released (socket thread only).
    bool stepHerePending_ = false;
    // The main worker thread's lock while the socket thread may handle lines under it.
    std::atomic<MainWorkerLock*> stateHere_{nullptr};
    // The thread in Serve, set there before it serves any connection.
    std::thread::id serving_{};
    // The answers the socket thread makes of a read's lines (socket thread only).
    std::string answers_;
    // Connections the socket thread answered itself, for TakeAnsweredHere (InLinesLock).
    std::vector<std::pair<sk::ConnId, int>> answeredHere_;
    // Shares whose lines the main worker thread has handled, whose answers the next hand-over
    // carries (main worker thread), and the number of the last hand-over.
    std::vector<sk::ConnId> handled_;
    std::uint64_t lastHandOver_ = 0;
    // Hands the output over and lets the handled connections' next lines be answered here
    // once the socket thread has taken it.
    void HandOverAnswers();
    // The main worker thread's output being handed over, and each connection's place in it.
    std::vector<sk::HandedOutput> handing_;
    std::unordered_map<sk::ConnId, std::size_t> outIndex_;
    dorvik::sys::Thread socketThread_;
    int port_ = 0;
    bool keepAlive_ = true;
    int rcvBuf_ = 0;
    int sndBuf_ = 0;
};

}  // namespace mobgate
