/*
 * Moves text between the driver connections and the main worker thread, which runs the commands.
 * The socket thread cuts received bytes into lines, appends them to InLines under InLinesLock and
 * sets driverCommands_; a closed connection joins the same queue as a marked entry. The worker
 * swaps the queue out and runs each entry in order. Replies gather in OutLines and sockets to end
 * in SocketsToClose, until the process steps hand them to the connections. At the stop,
 * sessionsReleased_ tells the socket thread that the restart notices are written and one last pass
 * can send them.
 */
#include "mobgate/frame/server.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/sys/waitable.h"
#include "servicekit/ado.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;
namespace sys = dorvik::sys;

namespace {

void LogLevel1(std::string_view line) { sk::WriteLog(line, 1); }

}  // namespace

k_mobgate& Server() {
    static k_mobgate server;
    return server;
}

k_mobgate::k_mobgate() = default;
k_mobgate::~k_mobgate() = default;

// Must come before Start, because the socket thread uses shutdown_ without a null check.
// driverCommands_ may be null: lines are then queued without waking anyone. Both are plain
// pointers, so the caller keeps the events alive while the thread runs.
void k_mobgate::SetEvents(sys::Event* shutdown, sys::Event* driverCommands) {
    shutdown_ = shutdown;
    driverCommands_ = driverCommands;
}

void k_mobgate::RepaintMainWindow() {
    if (repaint_) repaint_();
}

// False means only that the thread could not be started. Listening happens later, on that thread,
// so a port that cannot be opened is not reported here.
bool k_mobgate::Start(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    lastDriversUpdate = db::DateTime::FromCivil(2000, 1, 1);
    // Drivers of mobile applications whom an earlier run left online are offline now.
    sk::Sql().SendCommandToDataBase(db::Call("P_DriversPlaceWrites").set("@R", 1));
    port_ = port;
    keepAlive_ = keepAlive;
    rcvBuf_ = rcvBuf;
    sndBuf_ = sndBuf;
    {
        sys::CriticalSectionGuard g(InLinesLock);
        InLines.clear();
    }
    OutLines.clear();
    SocketsToClose.clear();
    // The event is manual-reset and stays set after a stop; left set, it would end the next run's
    // wait for the restart notices at once.
    sessionsReleased_.Reset();
    if (!socketThread_.Start([this] { SocketThread(); }, "mobgate-socket")) {
        Log("JAVA: cannt create socket thread", 0);
        return false;
    }
    return true;
}

void k_mobgate::SocketThread() {
    sk::PrepareCrashStackForThread();
    Log("JAVA: socket server thread starting... " + std::to_string(port_), 0);
    // The result is the index in this list: 1 is the database becoming ready, and any other value
    // ends the thread before it listens.
    int which = sys::WaitForAny({shutdown_, &sk::Sql().hEventSQLReady()}, sys::kInfinite);
    if (which != 1) return;
    try {
        greeting = "+OK JAVA server ready\r\n";
        Listen(port_, keepAlive_, rcvBuf_, sndBuf_);
        WatchFd(shutdown_->fd());
        bool stop = false;
        do {
            stop = shutdown_->IsSet();
            // One more pass follows the stop, so what was handed over goes out.
            Accept(stop ? 0 : 1000);
        } while (!stop);
        // The stop hands every driver the restart notice first; give it the time to.
        if (sessionsReleased_.Wait(2000)) Accept(0);
        ShutdownServerSocket();
    } catch (...) {
        Log("JAVA: unknown exception", 0);
    }
}

// Returns true when at least one whole line was queued. An unfinished line stays in inBuffer for
// the next call: "A\r\nB" queues "A" and keeps "B".
bool CutLinesIntoQueue(sk::TKelvorClientConnection& c, sys::CriticalSection& lock, std::vector<SocketLine>& queue,
                       const std::string& who) {
    if (c.inBuffer.empty()) return false;
    if (sk::BufferFindCrLf(c.inBuffer) == 0) {
        std::size_t n = 0;
        while (n < c.inBuffer.size() && (c.inBuffer[n] == '\r' || c.inBuffer[n] == '\n')) ++n;
        // Leading line breaks are dropped, not queued as empty commands: "\r\n\r\nAB" becomes
        // "AB".
        c.inBuffer.erase(0, n);
        return false;
    }
    bool queued = false;
    sys::CriticalSectionGuard g(lock, who + ": PostDataToQueue Critical Section BUSY",
                                who + ": PostDataToQueue Critical Section is FREE", LogLevel1);
    std::string line;
    while (sk::BufferCutLine(c.inBuffer, line)) {
        queue.push_back(SocketLine{c.socket, std::move(line), false});
        // A moved-from string has unspecified content, so it is emptied before it is used again.
        line.clear();
        queued = true;
    }
    return queued;
}

bool k_mobgate::PostDataToQueue(sk::TKelvorClientConnection& c) {
    bool queued = CutLinesIntoQueue(c, InLinesLock, InLines, "JAVA");
    if (queued && driverCommands_) driverCommands_->Set();
    return queued;
}

void k_mobgate::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    Log("JAVA:Incoming Connection " + c.peerAddress, 1);
}

// The socket side only reports the end; the session is released on the main worker
// thread, in order with the lines that connection sent before it closed.
void k_mobgate::OnConnectionClosed(sk::ConnId socket) {
    if (socket == 0) return;
    {
        sys::CriticalSectionGuard g(InLinesLock);
        InLines.push_back(SocketLine{socket, {}, true});
    }
    // Without this wake the session would stay open until some other line arrived.
    if (driverCommands_) driverCommands_->Set();
}

// Does nothing for a socket that no driver holds, such as one that never logged in or one
// SetAllDriversOffline already released.
void k_mobgate::ReleaseSession(sk::ConnId socket) {
    DriverRecord* d = FindDriverBySocket(Drivers, socket);
    if (!d) return;
    d->Socket = 0;
    d->MissedNoop = 0;
    d->LastRefuseTime = 0;
    sk::Sql().SendCommandToDataBase(DriversActions(46).set("@Driver", d->UniKey));
    ConnectedDriversCount = CountConnectedDrivers();
    Log("JAVA: OnConnectionClosed DRIVER=" + std::to_string(d->UniKey), 1);
    if (Properties.JJournalLogin)
        sk::Sql().SendCommandToDataBase(DriversActions(48).set("@JournalType", 2).set("@Driver", d->UniKey));
    SendToEndQueueOnDisconnect(*d);
    RepaintMainWindow();
    d->WebOffers.clear();
}

void k_mobgate::ProcessSocketCommand() {
    std::vector<SocketLine> batch;
    {
        sys::CriticalSectionGuard g(InLinesLock, "JAVA: ProcessSocketCommand Critical Section BUSY",
                                    "JAVA: ProcessSocketCommand Critical Section FREE", LogLevel1);
        // Reset and swap share the lock that guards adding. A line added after the swap sets the
        // event again; a reset after the unlock could wipe out that signal and leave the line
        // waiting.
        if (driverCommands_) driverCommands_->Reset();
        batch.swap(InLines);
    }
    for (auto& l : batch) {
        if (l.closed) {
            ReleaseSession(l.socket);
            continue;
        }
        if (!DriverCommand(l.socket, l.text)) {
            Log("JAVA: ProcessSocketCommand disconnect", 1);
            // The closing is only queued, and later lines of this socket in the same batch are
            // still run.
            SocketsToClose.push_back(l.socket);
        }
    }
}

void k_mobgate::ProcessSocketOutData() {
    if (OutLines.empty()) return;
    {
        auto& m = ConnectionsLock();
        // The first try exists only to log a wait. Either way the mutex is held once when the
        // guard adopts it; locking again would succeed on a recursive mutex and leave it held
        // afterwards.
        if (!m.try_lock()) {
            Log("JAVA: ProcessSocketOutData Critical Section BUSY", 1);
            m.lock();
            Log("JAVA: ProcessSocketOutData Critical Section FREE", 1);
        }
        std::lock_guard<std::recursive_mutex> g(m, std::adopt_lock);
        for (auto& l : OutLines) WriteOutBufferUTF8(l.socket, l.Text());
    }
    OutLines.clear();
}

void k_mobgate::ProcessSocketShutdown() {
    if (SocketsToClose.empty()) return;
    std::vector<sk::ConnId> list;
    // Working on a swapped-out list lets a socket queued during the loop wait for the next call
    // without disturbing the iteration.
    list.swap(SocketsToClose);
    for (sk::ConnId s : list) ShutdownClientSocket(s);
    Log("JAVA: ProcessSocketShutdown success", 1);
}

// Line breaks inside the text are removed because CR LF ends a message: "A\nB" goes out as
// "AB\r\n". The text is only queued here, and ProcessSocketOutData writes it.
void k_mobgate::SendToDriver(sk::ConnId socket, std::string text) {
    if (socket == 0) return;
    std::erase(text, '\n');
    std::erase(text, '\r');
    text += "\r\n";
    OutLines.push_back(SocketLine{socket, std::move(text), false});
}

void k_mobgate::SendNoop() {
    int sessions = 0;
    int disconnected = 0;
    for (auto& d : Drivers) {
        if (d.Socket == 0) continue;
        ++sessions;
        // With a limit of 3 and no reset in between, three calls send NOOP and the fourth queues
        // the disconnect. A limit of zero or less never disconnects.
        if (NOOPINTERVALCOUNT <= 0 || d.MissedNoop < NOOPINTERVALCOUNT) {
            SendToDriver(d.Socket, "NOOP");
            ++d.MissedNoop;
        } else {
            SocketsToClose.push_back(d.Socket);
            ++disconnected;
        }
    }
    if (sk::AdvancedLog() >= 2)
        Log("JAVA: SEND NOOP " + std::to_string(sessions) + " disconnected drivers=" + std::to_string(disconnected), 2);
}

void k_mobgate::CheckOrderDriverTimeouts() {
    for (auto& d : Drivers) {
        if (d.WebOffers.empty()) continue;
        std::int64_t now = std::time(nullptr);
        for (auto it = d.WebOffers.begin(); it != d.WebOffers.end();) {
            // The comparison is strict: with a timer of 30, an offer made at second 100 still
            // stands at 130 and expires at 131.
            if (now - it->offeredAt > Properties.WEBDriverConfirmTimer) {
                std::string answer =
                    "{\"CMD\":\"ORDERDRIVER\",\"RES\":\"0\",\"RESSTR\":\"Водитель не подтвердил заказ.Выберите другого.\","
                    "\"DRIVER\":\"" +
                    std::to_string(it->driverKey) + "\"}";
                if (webAnswer_) webAnswer_(it->webClient, answer);
                // The answer above reads the offer, so erasing comes last; erase already yields
                // the next element, hence no increment in this branch.
                it = d.WebOffers.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Returns the record itself, not a copy, or null. Deleted records are skipped, so they cannot hide
// a live one with the same login. Only the given password is trimmed at its end.
DriverRecord* k_mobgate::FindSessionByLogin(const std::string& login, const std::string& password) {
    for (auto& d : Drivers) {
        if (d.isDeleted || d.JLogin != login) continue;
        // The first record of a login decides alone.
        std::string given = password;
        sk::TrimRight(given);
        return d.JPassword == given ? &d : nullptr;
    }
    return nullptr;
}

void k_mobgate::SetAllDriversOffline() {
    Log("PROGRAM: all drivers to Offline", 1);
    // A main thread stuck in a long database call must not hold the stop for ever.
    std::unique_lock<std::timed_mutex> state(stateLock_, std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!state.try_lock() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!state.owns_lock()) {
        Log("PROGRAM: main thread busy, drivers not set offline", 0);
        // Set on this path too, so that the socket thread does not sit out its whole wait for
        // notices that will not come.
        sessionsReleased_.Set();
        return;
    }
    std::string notice = "MSGS Message=\"" + GetLngMessage("VOVOREZ_PROTOCOL_SERVER_RESTART") + "\"";
    std::erase(notice, '\n');
    std::erase(notice, '\r');
    notice += "\r\n";
    {
        std::lock_guard<std::recursive_mutex> g(ConnectionsLock());
        for (auto& d : Drivers) {
            if (d.Socket == 0) continue;
            // Written straight to the connection instead of through OutLines, so it does not
            // depend on another pass of the worker.
            WriteOutBufferUTF8(d.Socket, notice);
            SocketsToClose.push_back(d.Socket);
            // Cleared so that the close entry arriving later for this socket finds no driver to
            // release a second time.
            d.Socket = 0;
            sk::Sql().SendCommandToDataBase(DriversActions(46).set("@Driver", d.UniKey));
        }
    }
    ProcessSocketShutdown();
    ConnectedDriversCount = 0;
    // Comes last, because the socket thread makes its final pass on this signal and would
    // otherwise miss notices.
    sessionsReleased_.Set();
}

// Leaves the line queues and the connections alone; Start empties the queues.
void k_mobgate::ResetState() {
    Properties = ServerProperties{};
    Drivers.clear();
    ZakazPlaceList.clear();
    ZakazTypeList.clear();
    Orders.clear();
    ZakazDistributionList.clear();
    RatesList.clear();
    CarTypeAnalogList.clear();
    driverIndex_.clear();
    heldOrders_.clear();
    DriversChanged();
    OrdersPasses = 0;
    Lists = ReferenceLists{};
    DriverMessageQueue.clear();
    lngMessages_.clear();
    ConnectedDriversCount = 0;
    DriversPasses = 0;
    SettingsPasses = 0;
}

// The caller sets the shutdown event beforehand, since nothing here does. Sessions are released
// before joining because the socket thread waits for that. The second join runs only if the first
// times out, so joining takes about 4 s at most.
void k_mobgate::Stop() {
    SetAllDriversOffline();
    if (!socketThread_.Join(2000) && !socketThread_.Join(2000)) Log("PROGRAM: socket thread did not end in time", 0);
    Log("PROGRAM: server socket for drivers thread stopped", 0);
}

}  // namespace mobgate
