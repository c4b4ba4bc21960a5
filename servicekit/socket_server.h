// TCP server base of the services: one listening socket and its client connections,
// each with an input and an output buffer, served by one epoll loop on the owner's
// socket thread, which also sends the answers other threads hand over; output for many
// connections at once (a broadcast) is sent by an output thread of its own, a share at a
// time, so a broadcast never holds an answer back. It knows no protocol: a derived
// server cuts the input into lines, queues them for its worker and hands replies back
// with WriteOutBufferUTF8.
//
// Connections are named by an id that is never reused (a closed descriptor number comes
// back at once for the next accept on Linux, so a queued reply or close must not reach a
// newer peer). Output is sent without blocking: a reader that does not read keeps its
// bytes in its own buffer and never stalls the others.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "servicekit/logfile.h"

namespace sk {

using ConnId = std::uint64_t;  // 0 never names a connection

// What one connection's lines may add to the day log, whoever writes them (the socket
// thread serving it, the worker handling its lines): each line cut to kLineBytes, and their
// bytes drawn from an allowance of kBurstBytes that refills by kBytesPerSecond, so no peer,
// logged in or not, adds more than about half a megabyte a minute. The lines past it are
// counted and told with the next line let through (at most once a second), and when the
// connection's last holder lets it go. Any thread.
class ConnectionLogShare final : public LogShare {
  public:
    static constexpr std::size_t kLineBytes = 1024;
    static constexpr std::size_t kBytesPerSecond = 8 * 1024;
    static constexpr std::size_t kBurstBytes = 16 * 1024;
    // `who` names the connection in the count of lines left out ("127.0.0.1 socket=5").
    explicit ConnectionLogShare(std::string who);
    ~ConnectionLogShare();
    ConnectionLogShare(const ConnectionLogShare&) = delete;
    ConnectionLogShare& operator=(const ConnectionLogShare&) = delete;
    void WriteLine(std::string_view text) override;

  private:
    std::string LeftOutLine() const;

    std::mutex lock_;
    const std::string who_;
    double allowance_ = kBurstBytes;
    std::int64_t lastMs_ = 0;  // when the allowance was last refilled
    long long leftOut_ = 0;
    std::int64_t toldMs_ = 0;  // when the count was last told
};

// The calling thread's lines are the connection's share's until the scope ends (null: no
// share); the share is held meanwhile, also when its connection closes within the scope.
class LogShareScope {
  public:
    explicit LogShareScope(std::shared_ptr<ConnectionLogShare> share)
        : share_(std::move(share)), before_(SetThreadLogShare(share_.get())) {}
    ~LogShareScope() { SetThreadLogShare(before_); }
    LogShareScope(const LogShareScope&) = delete;
    LogShareScope& operator=(const LogShareScope&) = delete;

  private:
    std::shared_ptr<ConnectionLogShare> share_;
    LogShare* before_;
};

struct TKelvorClientConnection {
    ConnId socket = 0;
    int fd = -1;
    std::string peerAddress;  // dotted IPv4; empty for the listening socket
    std::uint16_t peerPort = 0;
    std::string inBuffer;
    std::string outBuffer;
    std::int64_t lastReadTime = 0;  // steady seconds of the last read (or the accept)
    bool isListener = false;
    bool closing = false;         // close at the socket thread's next look
    bool closeRequested = false;  // in the close list already
    bool watchWrite = false;      // EPOLLOUT registered
    // Place in the server's list of connections by last read, so the idle check looks
    // only at the connections that have been silent longest.
    std::list<ConnId>::iterator idlePlace;
    // Half-close once the output has gone out (CloseWhenSent); the connection ends when
    // the peer closes its side or at the idle time-out.
    bool closeWhenSent = false;
    bool finSent = false;
    bool streaming = false;  // OnOutputDrained has more to send
    // The peer ended its side (HTTP allows it right after the request) while a reply was
    // still going out: the reply finishes, then the connection closes.
    bool inputEnded = false;
    std::uint32_t watched = 0;  // the epoll events registered for the descriptor
    // Waits in the output thread's broadcast list (under outLock).
    bool toSend = false;
    // Lines handed with a key (HandedOutput::onceKey) that wait unsent in outBuffer: a bit
    // per key's slot, and where each ends, counted from the first byte ever queued, in the
    // order they were queued. Under outLock.
    std::vector<std::uint64_t> onceWaiting;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> onceEnds;
    std::uint64_t outErased = 0;  // bytes taken from the front of outBuffer so far
    // The last run of keyed lines (numbered in the order handed over) that has been put in
    // outBuffer or found to have nothing new for it. Under outLock.
    std::uint64_t onceRunDone = 0;
    // The handler's whole reply has gone to the system and the request was read to its
    // end: the connection closes as soon as its event is served (ShutdownClientSocket),
    // and the system sends the rest and the end.
    bool closeWhenServed = false;
    // Place in the server's list of connections not logged in, while it is in it.
    std::list<ConnId>::iterator strangerPlace;
    bool stranger = false;
    // The peer has proved who it is (a login): it may stay silent the whole idle time-out;
    // another is closed after the shorter anonymous one, and at the login time-out whatever
    // it sends. Socket thread.
    bool trusted = false;
    // Its share of the day log (made at the accept; none for the listening socket).
    std::shared_ptr<ConnectionLogShare> logShare;
    // Guards what the output thread shares with the socket thread: outBuffer, the write
    // watch, fd (its close), inputEnded, closeWhenSent and toSend. Taken alone or inside
    // connectionsLock, never the other way round.
    std::mutex outLock;
};

// A run of keyed lines for one list of connections, put into the connections' output by
// the output thread a share at a time (or by the socket thread for a connection that is
// handed more output before the run reached it: its order holds).
struct OnceRun;
struct OnceRecipients;

// Output another thread hands to the socket thread: one connection's bytes (already
// UTF-8, in order) and whether the connection closes after them.
struct HandedOutput {
    HandedOutput() = default;
    HandedOutput(ConnId s, std::string text, bool closeAfter)
        : socket(s), bytes(std::move(text)), close(closeAfter) {}
    static HandedOutput Once(std::uint64_t key, std::shared_ptr<const std::string> line,
                             std::shared_ptr<const std::vector<ConnId>> to) {
        HandedOutput h;
        h.onceKey = key;
        h.line = std::move(line);
        h.to = std::move(to);
        return h;
    }

    ConnId socket = 0;
    std::string bytes;
    bool close = false;
    // Or one line for many connections (socket 0): each of `to` gets `line` unless a line of
    // the same key still waits unsent in its output (a withdrawal told again before the
    // last telling left is not queued twice). Keys are the caller's; 0 is none.
    std::uint64_t onceKey = 0;
    std::shared_ptr<const std::string> line;
    std::shared_ptr<const std::vector<ConnId>> to;
};

class TKelvorServerSocket {
  public:
    // A line without CR LF longer than this, or this much output waiting for a reader
    // that does not read, ends the connection.
    static constexpr std::size_t kMaxInBytes = 64 * 1024;
    static constexpr std::size_t kMaxOutBytes = 1024 * 1024;
    // Connections of a broadcast the output thread sends before it looks for answers again.
    static constexpr std::size_t kBroadcastShare = 64;
    // Answers the socket thread sends itself from one pass; the rest go from the output
    // thread, before its next share.
    static constexpr std::size_t kAnswersSentHere = 1024;
    // Answers SendOrHandOver sends from the calling thread: a pass of the main worker thread
    // with more hands them over rather than spend its own time in the sends.
    static constexpr std::size_t kAnswersSentByCaller = 16;

    TKelvorServerSocket();
    virtual ~TKelvorServerSocket();
    TKelvorServerSocket(const TKelvorServerSocket&) = delete;
    TKelvorServerSocket& operator=(const TKelvorServerSocket&) = delete;

    // Slot 0: every log line of the socket layer and of the derived servers.
    virtual void Log(std::string_view text, int level);
    // A line a peer that has not logged in can cause at will: through Log, within the day
    // log's limits for its kind (a fixed text) and the peer's address.
    void LogLimited(std::string_view kind, std::string_view address, std::string_view text, int level);
    // Slot 1: just before a connection (the listening one included) is closed; the
    // derived server forgets what it keeps for it and ignores an id it does not know.
    // Runs on the closing thread with connectionsLock held: it must not wait for another
    // thread.
    virtual void OnConnectionClosed(ConnId socket) = 0;
    // Slot 2: new bytes were appended to the connection's inBuffer; take every complete
    // line out and queue it. True when at least one line was queued.
    virtual bool PostDataToQueue(TKelvorClientConnection& c) = 0;
    // Slot 3: a client was accepted and added.
    virtual void OnIncomingConnection(TKelvorClientConnection& c) = 0;
    // The socket thread's pass has served every event it took (connectionsLock held): a
    // server that queued lines during the pass wakes its worker once here, not per line.
    virtual void OnPassServed() {}
    // The connection's output buffer has gone out. A server that streams a large reply
    // sends more here, appending a piece (at most kMaxOutBytes) to c.outBuffer or writing
    // to c.fd itself without blocking (sendfile); true while more is to come, so that the
    // socket stays watched for room. A send error sets c.closing. Runs with
    // connectionsLock held.
    virtual bool OnOutputDrained(TKelvorClientConnection& c) { return false; }

    // Makes the listening socket (the port 0 lets the kernel choose; BoundPort tells).
    bool Listen(int port, bool keepAlive, int rcvBufSize, int sndBufSize);
    // One pass of the loop: waits up to timeoutMs for something to do, then accepts,
    // reads, writes, closes what asked to be closed and, once a second, the idle ones.
    void Accept(int timeoutMs);
    // Also wakes the loop while this descriptor is readable (the stop event).
    void WatchFd(int fd);
    // Whether the last pass found the watched descriptor readable: a loop asks its stop
    // event only then, not with a system call on every pass.
    bool WatchedFdFired() const { return watchedFired_; }
    // The most client connections at once (0: no limit); a peer beyond it is accepted and
    // closed at once, so the process keeps descriptors for its other ports. Any thread.
    void SetMaxClients(std::size_t limit) { maxClients_ = limit; }
    // The most connections from one address at once (0: no limit), so that one peer
    // cannot take the whole limit above; a peer beyond it is accepted and closed at once.
    // Any thread.
    void SetMaxClientsPerAddress(std::size_t limit) { maxPerAddress_ = limit; }
    // Seconds an anonymous (not trusted) connection may stay silent; 0: the idle time-out.
    void SetAnonymousIdleTimeout(int seconds) { anonymousIdleTimeout_ = seconds; }
    // Seconds a connection has from its accept to log in (SetTrusted), whatever it sends
    // meanwhile; 0: no such time. Any thread.
    void SetLoginTimeout(int seconds) { loginTimeout_ = seconds; }
    // Descriptors of the process kept for this port: while it uses fewer, no other port of
    // the process takes them, so a crowd on one port never leaves another without.
    // Set before Listen.
    void SetDescriptorReserve(std::size_t descriptors) { reserve_ = descriptors; }
    // Descriptors kept for logins beyond the connections logged in now (0: none kept, no
    // bound below). Connections not logged in share what the process's descriptors leave
    // beside the other ports, this port's logged-in connections and this room; at that
    // bound, or with no descriptor left, the oldest of them is closed to make room for a new
    // connection, so a crowd of strangers never shuts a login out. Any thread.
    void SetLoginRoom(std::size_t descriptors) { loginRoom_ = descriptors; }
    // The descriptors the ports of the process share out instead of the process's open-file
    // limit (0: that limit, as Listen finds it); tests use a small number.
    static void ShareDescriptors(std::uint64_t limit);
    // Moves the port's clock on by `seconds` (tests): its time-outs, in whole seconds, are
    // met without waiting them out. Any thread; the next pass, within a second, sees it.
    void StepClock(int seconds) { clockStep_ += seconds; }
    // Marks a connection as logged in (or not); unknown ids are ignored. Any thread: the mark
    // is handed to the socket thread, which looks at it only in its once-a-second checks, so
    // a login costs no wait for the connections lock.
    void SetTrusted(ConnId socket, bool trusted);
    // Appends the text (already UTF-8) to the connection's output and sends what the
    // socket takes at once. Unknown ids are ignored. The caller holds connectionsLock.
    void WriteOutBufferUTF8(ConnId socket, std::string_view text);
    // Hands output and closes to the socket thread without taking connectionsLock: its
    // next pass appends each item to its connection (unknown ids are ignored) and sends
    // each connection's output with one send: answers at once from the socket thread, a
    // batch for many connections (a broadcast) from the output thread a share at a time,
    // with the answers of the passes between its shares going first. A close sends what the
    // socket takes at once, then closes. Items of one connection keep their order. Any
    // thread; `items` is emptied. Returns the hand-over's number (numbered from 1 in the order
    // they come; empty items get the last one's): once HandedTaken reaches it, its items are in
    // their connections' output.
    std::uint64_t HandOver(std::vector<HandedOutput>& items);
    // HandOver for a thread that may send a few answers itself: bytes for at most
    // kAnswersSentByCaller connections and nothing else (no close, nothing for many). When
    // everything handed over before is in its connections' output already and no other thread
    // holds connectionsLock, they join their connections' output behind it and leave from the
    // calling thread, so an answer costs no wake-up of the socket thread; otherwise they are
    // handed over. Returns the hand-over's number either way.
    std::uint64_t SendOrHandOver(std::vector<HandedOutput>& items);
    // Sends what is left if the socket takes it at once, then closes the connection.
    void ShutdownClientSocket(ConnId socket);
    // Lets the output (and what OnOutputDrained adds) go out without blocking, then
    // half-closes: the peer reads the whole reply and its end of file. The caller holds
    // connectionsLock.
    void CloseWhenSent(ConnId socket);
    // Closes every connection and the listening socket; pending output is dropped.
    void ShutdownServerSocket();

    std::recursive_mutex& ConnectionsLock() { return connectionsLock_; }
    int BoundPort() const { return boundPort_; }
    // Number of records, the listening one counted.
    std::size_t ConnectionCount() const;

    std::string greeting;
    // Address the listening socket binds to; the services listen on every interface.
    std::string bindAddress = "0.0.0.0";

    // A listening port's count of connections among the process's ports.
    struct PortShare;

  protected:
    // Marks the connection for closing at the socket thread's next pass; the caller holds
    // connectionsLock. Setting c.closing alone would leave it open: the pass looks only at
    // the connections asked for here, not at every one.
    void RequestCloseLocked(TKelvorClientConnection& c);
    // A peer with more waiting than it may is closed (logged); true when it was.
    bool ClosedForNotReading(TKelvorClientConnection& c);
    // Tests shorten the idle time-out instead of waiting two minutes.
    void SetIdleTimeout(int seconds) { idleTimeout_ = seconds; }
    bool onReadable(char* buffer, std::size_t size, TKelvorClientConnection& c);
    // What the received-bytes trace (AdvancedLog 2) writes of one whole received line.
    // The trace writes whole lines only, never raw segments, so a secret split over
    // several segments is still masked; a server whose lines carry other secrets than
    // Password attributes masks them here as well.
    virtual std::string MaskLineForLog(std::string_view line) const;
    // The output thread is about to send a share of a broadcast (the answers taken with it
    // have gone); tests watch the order here.
    virtual void BeforeBroadcastShare() {}
    // The socket thread has taken what was handed over before its pass; tests hand more over
    // here, as another thread may at this very moment.
    virtual void AfterHandedTaken() {}
    // Answers handed to the output thread and not yet taken by it.
    std::size_t AnswersWaitingForOutput();
    // The number of the last hand-over the socket thread has put into its connections' output
    // (socket thread, connectionsLock held): output appended now goes out behind it.
    std::uint64_t HandedTaken() const { return handedTaken_; }
    // Appends the text to the connection's output behind everything handed over for it
    // before, and sends what the socket takes at once (connectionsLock held).
    void WriteLocked(TKelvorClientConnection& c, std::string_view text);

  private:
    void AcceptNew(std::int64_t now);
    // One epoll event of one connection (or of the listening socket).
    void ServeEvent(ConnId tag, std::uint32_t events, std::int64_t now);
    // An exception escaped the handling of the connection: it is logged and the
    // connection closed; the listening socket and every other connection serve on.
    void CloseFaulty(ConnId id, const char* what);
    // Never throws: a derived server's OnConnectionClosed that throws is logged and the
    // descriptor is closed all the same.
    void CloseLocked(ConnId id);
    // Sends what the socket takes at once (takes c.outLock; the caller holds
    // connectionsLock and not c.outLock).
    bool FlushLocked(TKelvorClientConnection& c);
    // FlushLocked with c.outLock held, `text` joining the output first (sent straight from
    // it when nothing waits).
    bool SendOutLocked(TKelvorClientConnection& c, std::string_view text);
    // The two below need c.outLock.
    void SetWatchWrite(TKelvorClientConnection& c, bool on);
    void UpdateWatch(TKelvorClientConnection& c);
    void Wake();
    void TraceReceived(const TKelvorClientConnection& c, std::string_view consumed, std::size_t waiting);
    void MarkRead(TKelvorClientConnection& c, std::int64_t now);
    void CloseIdle(std::int64_t now);
    void LogRefusals(std::int64_t now);
    // Appends what other threads handed over (connectionsLock held).
    void TakeHandedLocked();
    using SendList = std::vector<std::shared_ptr<TKelvorClientConnection>>;
    // Sends the answers' output that the socket takes at once (connectionsLock held); a
    // connection whose send fails is closed.
    void SendAnswersLocked(SendList& answers);
    // One item appended to its connection, which goes to `answers` (a close is done here).
    void ApplyHandedLocked(HandedOutput& h, SendList& answers);
    // One item of a batch for many connections: its bytes join `run`, the run of plain
    // output the output thread puts in place (made here at the first item).
    void ApplyBroadcastItemLocked(HandedOutput& h, std::shared_ptr<OnceRun>& run);
    // A run of keyed lines for the same connections, made a run for the output thread: each
    // connection gets, in the run's order, the lines whose key does not wait unsent in its
    // output.
    void ApplyOnceLocked(std::vector<HandedOutput>& batch, std::size_t from, std::size_t to);
    // The slot of a key's bit; frees the slots no connection waits on (nor a run not yet
    // done) when they run out.
    std::uint32_t OnceSlot(std::uint64_t key);
    // Puts the run's lines whose keys do not wait unsent there into the connection's output
    // (takes c.outLock); true when something was added.
    static bool ApplyOnceRun(TKelvorClientConnection& c, const OnceRun& run);
    // One run's entry for a connection: the run, and the connection's place in it.
    struct RunEntry {
        OnceRun* run;
        std::size_t at;
    };
    // Lines of a run put into the output thread's buffer: the run's lines [first, end) start
    // at `at` there.
    struct Span {
        const OnceRun* run;
        std::size_t first, end, at;
    };
    // A connection's part of a share: its entries, and for a direct send (its output was
    // empty) its joined lines and their spans. Connections told the same runs share one
    // joined text, as a fleet told the same withdrawals is sent them from one buffer: the
    // kernel copies them from the cache, not from a fresh copy per driver.
    struct Joined {
        TKelvorClientConnection* c = nullptr;
        std::size_t entriesBegin = 0, entriesEnd = 0;
        std::size_t textBegin = 0, textEnd = 0, spansBegin = 0, spansEnd = 0;
        bool direct = false;
    };
    // The output thread's own buffers for a share's direct sends, kept from one share to the
    // next: a connection's output buffer is never grown to a whole pass that its socket takes
    // at once (its capacity would stay with it, ten thousand times over).
    struct DirectScratch {
        // The share's connections' entries, lines and spans, one connection after the other.
        std::vector<RunEntry> entries;
        std::string text;
        std::vector<Span> spans;
        std::vector<Joined> joined;
        std::vector<std::uint64_t> seen;
    };
    // Appends the lines of the entries of runs, in their order, to `scratch`; a key told
    // again by a later entry is left out. Reads nothing of the connection.
    static void JoinRunsDirect(std::span<const RunEntry> entries, DirectScratch& scratch);
    // Whether two connections' entries join to the same lines: the same runs of keyed lines
    // for many, in the same order (what each is told of them does not depend on who he is).
    static bool SameJoin(std::span<const RunEntry> a, std::span<const RunEntry> b);
    // Sends the entries' joined lines (`text`, its spans starting at `textAt` of the share's
    // text) straight to a connection with nothing waiting and none of the entries done, with
    // one send (takes c.outLock); what the socket does not take waits in its output. kNotHere
    // when the connection has output waiting and the lines must join it.
    enum class DirectSend { kDone, kNotHere, kFailed };
    DirectSend SendJoinedDirect(TKelvorClientConnection& c, std::span<const RunEntry> entries,
                                std::string_view text, std::span<const Span> spans, std::size_t textAt);
    // The run's entry `i` into its connection's output (takes its outLock): the keyed lines,
    // or the bytes of a run of plain output; true when something was added.
    static bool ApplyRunEntry(OnceRun& run, std::size_t i);
    // Before more output is appended to the connection: the runs handed over before it that
    // the output thread has not yet put there (connectionsLock held).
    void CatchUpOnceRunsLocked(TKelvorClientConnection& c);
    void SenderLoop();
    // The output thread's send of one connection; false when the connection failed.
    bool SendQueued(TKelvorClientConnection& c, bool fromBroadcast);
    void StopSender();

    mutable std::recursive_mutex connectionsLock_;
    // Shared with the output thread, which may still hold a connection closed meanwhile
    // (its fd is then -1).
    std::unordered_map<ConnId, std::shared_ptr<TKelvorClientConnection>> connections_;
    // Client connections, the longest silent first.
    std::list<ConnId> byLastRead_;
    // Connections other threads asked to close (a write that failed or overflowed); an
    // epoll pass closes these, never scanning the others.
    std::vector<ConnId> closeRequests_;
    // Output handed over by other threads, not yet taken; under handedLock_ only.
    std::mutex handedLock_;
    std::vector<std::vector<HandedOutput>> handed_;  // one batch per HandOver
    std::uint64_t handedCount_ = 0;                  // under handedLock_
    std::uint64_t handedTaken_ = 0;                  // socket thread
    // The output thread, started by the first handed-over output, and the connections it
    // is to send to: answers first, then broadcasts in the order they came.
    std::thread sender_;
    std::mutex senderLock_;
    std::condition_variable senderWake_;
    SendList senderAnswers_;
    std::deque<std::shared_ptr<TKelvorClientConnection>> senderBroadcast_;
    // Runs of keyed lines for the output thread, in the order handed over, and the number of
    // the last one it has done for every connection (runs are done in order).
    std::deque<std::shared_ptr<OnceRun>> senderRuns_;
    std::atomic<std::uint64_t> onceRunsFinished_{0};
    // The socket thread's own list of the runs not known to be done, and the last number.
    std::deque<std::shared_ptr<OnceRun>> liveRuns_;
    std::uint64_t lastOnceRun_ = 0;
    std::atomic<bool> senderStop_{false};
    ConnId listenId_ = 0;
    ConnId nextId_ = 1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<int> boundPort_{0};
    int idleTimeout_ = 120;
    std::int64_t lastIdleCheck_ = 0;
    bool watchedFired_ = false;
    std::unique_ptr<char[]> readBuffer_;
    std::atomic<std::size_t> maxClients_{0};
    std::atomic<std::size_t> maxPerAddress_{0};
    std::atomic<int> anonymousIdleTimeout_{0};
    std::atomic<int> loginTimeout_{0};
    std::atomic<std::int64_t> clockStep_{0};
    // Trust marks handed over by other threads, in order.
    std::mutex trustLock_;
    std::vector<std::pair<ConnId, bool>> trustMarks_;
    // Client connections in the order they were accepted, with the time, for the login
    // time-out (only while one is set).
    std::deque<std::pair<std::int64_t, ConnId>> byAccept_;
    // This port's place among the process's ports, for the descriptors kept in reserve.
    std::size_t reserve_ = 0;
    std::shared_ptr<PortShare> share_;
    // Whether the process's descriptors leave room for one more connection of this port.
    bool DescriptorsLeft() const;
    // The connections this port may hold in all (its own counted), beside what the other
    // ports use and keep; SIZE_MAX when the process's limit is not known.
    std::size_t DescriptorsForPort() const;
    // Connections not logged in, oldest first, and how many of them there may be now.
    std::list<ConnId> strangers_;
    std::atomic<std::size_t> loginRoom_{0};
    std::size_t StrangersAllowed() const;
    void SetStranger(TKelvorClientConnection& c, bool stranger);
    // Closes the oldest connection not logged in for a new one; false when there is none.
    bool CloseOldestStranger();
    std::size_t strangersClosed_ = 0;  // since the last line that told them
    void ApplyTrustMarks();
    std::unordered_map<std::string, std::size_t> perAddress_;
    // Refusals over the limit are logged once a second with their count, so a storm of
    // connections does not become a storm of log lines; the count of a second's last ones is
    // written at the next second, not added to a later storm's.
    std::int64_t lastRefusalLog_ = 0;
    std::size_t refusedSinceLog_ = 0;
    // The limit the last refusal met, which it was, and its address.
    enum class Refusal { kAll, kAddress, kReserve };
    std::size_t refusedLimit_ = 0;
    Refusal refusedWhy_ = Refusal::kAll;
    std::string refusedFrom_;
    // Keyed lines' slots (socket thread, connectionsLock held).
    std::unordered_map<std::uint64_t, std::uint32_t> onceSlots_;
    std::vector<std::uint32_t> freeOnceSlots_;
    std::uint32_t onceSlotCount_ = 0;
    // The connections of the last recipients list, resolved once for all the runs that name
    // it.
    std::shared_ptr<OnceRecipients> onceTo_;
    // The slots of the run being made (the ones already given must not be freed meanwhile).
    std::vector<std::uint32_t> onceBuilding_;
    // Runs made in this pass, for the output thread.
    std::vector<std::shared_ptr<OnceRun>> handedRuns_;
};

// Bookkeeping of a connection's output as its front goes out (c.outLock held): `sent` bytes
// left, or all of it.
void OutputSent(TKelvorClientConnection& c, std::size_t sent);
void OutputDropped(TKelvorClientConnection& c);

// Descriptors of a process kept for its database, logs, files and threads, beside every
// port's connections.
inline constexpr std::size_t kBaseDescriptorReserve = 256;

// Descriptors a service asks for: 100,000 connections and room for its database, log
// and files beside them. The service unit sets this limit; a process started otherwise
// raises its own soft limit towards it at the first Listen.
inline constexpr std::uint64_t kServiceOpenFiles = 102400;

// Why a listening socket on the address and port cannot be made (the address is not one of
// this machine's, another program listens there), told as what the setting that names the
// port, or the bind address, must be; empty when it can. The port is left free.
std::string ListenProblem(const std::string& bindAddress, int port, const std::string& setting);

// Raises the process's open-file soft limit to `wanted`, or to the hard limit when that is
// lower (logged through `log`, once per process). Returns the soft limit in force.
std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted, const std::function<void(std::string_view)>& log);

// The text with the value of every attribute whose key ends in "Password" replaced by
// "***", for log lines of received bytes.
std::string MaskPasswords(std::string_view text);

// Monotonic seconds, the clock of the idle time-out.
std::int64_t SteadySeconds();

}  // namespace sk
