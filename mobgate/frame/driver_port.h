// The drivers' port: their connections, who is logged in on which of them, and what goes
// out to them. The socket thread answers a logged-in driver's keep-alive itself; every
// other line goes to the driver protocol on the main worker thread, and each end of a
// connection releases its session here before the port's owner learns of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mobgate/cache/drivers.h"
#include "mobgate/frame/driver_sessions.h"
#include "mobgate/frame/line_port.h"
#include "mobgate/frame/main_worker.h"
#include "platform/sys/event.h"
#include "servicekit/socket_server.h"

namespace mobgate {

// Descriptors kept for the drivers' connections, which no crowd on another port takes.
inline constexpr std::size_t kDriverDescriptors = 2048;
// The keep-alive's key among the lines told once (an order's withdrawal is keyed by the order,
// below the top bit).
inline constexpr std::uint64_t kKeepAliveKey = std::uint64_t{1} << 63;

// What answers the drivers' lines (the driver protocol), on the main worker thread.
class DriverLines {
  public:
    // False closes the connection after the replies queued.
    virtual bool DriverCommand(sk::ConnId socket, const std::string& line) REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverLines() = default;
};

// What the port tells the one who keeps it of the sessions, on the main worker thread.
class DriverSessionsOwner {
  public:
    // A session was bound to a connection or released: who is free may have changed.
    virtual void SessionMoved() REQUIRES_STATE_LOCK = 0;
    // The driver's connection ended: the port has released his session and written him
    // offline; the rest of his leaving is the owner's.
    virtual void SessionEnded(DriverRecord& d) REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverSessionsOwner() = default;
};

class DriverPort final : public LinePort {
  public:
    // The sessions are those of `drivers`, kept by the holder of `lock`.
    DriverPort(const MainWorkerLock& lock, DriversList& drivers, DriverSessionsOwner& owner);
    ~DriverPort() override;

    // Before the start: the process's stop, and the event this port sets when drivers'
    // lines wait.
    void SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* driverCommands);
    // Before the start: who answers the lines. Not owned.
    void SetLines(DriverLines* lines) { lines_ = lines; }
    // Starts the socket thread, which listens once the database is ready.
    bool Start(int port, bool keepAlive, int rcvBuf, int sndBuf);
    // The stop, after EndSessions or LeaveSessions: waits for the socket thread.
    void Join();

    // Main worker thread.
    void SendToDriver(sk::ConnId socket, std::string text) { QueueLine(socket, std::move(text)); }
    // The keep-alive tick: a NOOP to every driver with a session, and the connection of one
    // who left more than `missedLimit` of them unanswered (0: no limit) closed.
    void SendNoop(int missedLimit) REQUIRES_STATE_LOCK;
    // The driver whose login and password these are, named to the sessions as the one the
    // login may bind next; null when none matches.
    DriverRecord* FindSessionByLogin(const std::string& login,
                                     const std::string& password) REQUIRES_STATE_LOCK;
    // Gives the driver the connection (0: none), keeping the count of connected drivers.
    void Bind(DriverRecord& d, sk::ConnId socket) REQUIRES_STATE_LOCK;
    DriverSessions& Sessions() REQUIRES_STATE_LOCK { return *sessions_; }
    MainWorkerOnly<DriverSessions>& GuardedSessions() { return sessions_; }
    // The stop, holding the state lock: every driver is told `notice`, behind what was
    // queued for him, his connection is closed and he is written offline.
    void EndSessions(std::string_view notice) REQUIRES_STATE_LOCK;
    // The stop without the state lock (the main worker is stuck): the sessions are left as
    // they are and the socket thread does not wait for the notices.
    void LeaveSessions() { sessionsReleased_.Set(); }
    // Forgets every session (the list of drivers is emptied). Holding the state lock.
    void Clear() REQUIRES_STATE_LOCK;

    // Drivers with a session, for any thread.
    int ConnectedCount() const { return connectedCount_.load(std::memory_order_relaxed); }
    // For tests: a shorter idle time-out.
    using TKelvorServerSocket::SetIdleTimeout;

  private:
    bool HandleLine(sk::ConnId socket, const std::string& line) REQUIRES_STATE_LOCK override {
        return lines_->DriverCommand(socket, line);
    }
    void HandleClosed(sk::ConnId socket) REQUIRES_STATE_LOCK override;
    // The keep-alive of a driver whose earlier lines are all answered is answered on the
    // socket thread: it needs only who is logged in, and its reset of MissedNoop waits for
    // the next keep-alive tick, the only reader.
    bool AnswerHere(std::string_view line, int owner, std::string& answer) override;
    // A login reads only what the server holds (the drivers, the settings, the lists) and
    // queues its writes: the socket thread may handle it itself.
    bool HandledHereToo(std::string_view line) const override { return line.substr(0, 4) == "AUTH"; }
    // A driver's leaving is likewise the server's own state and queued writes.
    bool EndsHandledHereToo() const override { return true; }
    std::string MaskLineForLog(std::string_view line) const override;
    void SocketThread() override;
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override;

    // Set once before the start.
    DriverLines* lines_ = nullptr;
    dorvik::sys::Event* shutdown_ = nullptr;
    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    DriverSessionsOwner& owner_;
    // Set by the stop once every driver has his notice queued.
    dorvik::sys::Event sessionsReleased_{dorvik::sys::ResetMode::kManual};
    MainWorkerOnly<DriverSessions> sessions_;
    // Drivers with a session, kept by Bind, and its copy for other threads.
    MainWorkerOnly<int> connected_;
    std::atomic<int> connectedCount_{0};
};

}  // namespace mobgate
