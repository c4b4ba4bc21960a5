#include "mobgate/frame/driver_port.h"

#include <memory>
#include <utility>
#include <vector>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "mobgate/frame/lines.h"
#include "platform/sys/waitable.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace sys = dorvik::sys;

DriverPort::DriverPort(const MainWorkerLock& lock, DriversList& drivers, DriverSessionsOwner& owner)
    : LinePort("JAVA"), drivers_(drivers), owner_(owner), sessions_(lock, drivers), connected_(lock, 0) {
    // A connection that has not logged in within two minutes goes, whatever it sends; the
    // drivers' descriptors are kept from a crowd on the passengers' port, and room for their
    // logins from a crowd of strangers on this one.
    SetLoginTimeout(kLoginTimeout);
    SetDescriptorReserve(kDriverDescriptors);
    SetLoginRoom(kDriverDescriptors);
}
DriverPort::~DriverPort() = default;

void DriverPort::SetEvents(sys::Event* shutdown, sys::Event* driverCommands) {
    shutdown_ = shutdown;
    SetCommandsEvent(driverCommands);
}

bool DriverPort::Start(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    SetListenSettings(port, keepAlive, rcvBuf, sndBuf);
    sessionsReleased_.Reset();
    return StartSocketThread("mobgate-socket");
}

void DriverPort::SocketThread() {
    Log("JAVA: socket server thread starting... " + std::to_string(ListenPort()), 0);
    int which = sys::WaitForAny({shutdown_, &sk::Sql().hEventSQLReady()}, sys::kInfinite);
    if (which != 1)
        return;
    greeting = "+OK JAVA server ready\r\n";
    if (!Serve(*shutdown_))
        return;
    // The stop hands every driver the restart notice first; give it the time to.
    if (sessionsReleased_.Wait(2000))
        Accept(0);
    ShutdownServerSocket();
}

void DriverPort::Join() {
    if (!JoinSocketThread(2000) && !JoinSocketThread(2000)) {
        Log("PROGRAM: socket thread did not end in time", 0);
        // It ends (it waits for nothing but its own passes, which at a large fleet send the
        // last output and close every connection): the process must not end under it, or
        // it would serve connections of a server already destroyed.
        JoinSocketThread(-1);
    }
}

void DriverPort::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    if (sk::AdvancedLog() >= 1)
        LogLimited("JAVA:Incoming Connection", c.peerAddress, "JAVA:Incoming Connection " + c.peerAddress, 1);
}

std::string DriverPort::MaskLineForLog(std::string_view line) const {
    return MaskDriverLine(line);
}

// Runs on the main worker thread, in order with the lines that connection sent before it
// closed.
void DriverPort::HandleClosed(sk::ConnId socket) {
    DriverRecord* d = sessions_->Find(socket);
    sessions_->Forget(socket);
    if (!d)
        return;
    Bind(*d, 0);
    d->MissedNoop = 0;
    d->LastRefuseTime = 0;
    sk::Sql().SendCommandToDataBase(
        DriversActions(proc::P_Drivers_Actions::Offline).set("@Driver", d->UniKey));
    Log("JAVA: OnConnectionClosed DRIVER=" + std::to_string(d->UniKey), 1);
    owner_.SessionEnded(*d);
}

bool DriverPort::AnswerHere(std::string_view line, int owner, std::string& answer) {
    // The trace of every line is written by the main worker thread, in order with the rest.
    if (line.size() < 4 || line.substr(0, 4) != "NOOP" || sk::AdvancedLog() >= 2)
        return false;
    if (owner == 0)
        return true;
    const std::size_t before = answer.size();
    AppendKeepAliveAnswer(answer, line);
    if (answer.size() != before)
        answer += "\r\n";
    if (sk::AdvancedLog() >= 1)
        Log("JAVA: NOOP IN:" + std::to_string(owner), 1);
    return true;
}

void DriverPort::SendNoop(int missedLimit) {
    // The keep-alives the socket thread answered since the last tick.
    for (const auto& [socket, owner] : TakeAnsweredHere()) {
        DriverRecord* d = sessions_->Find(socket);
        if (d && d->UniKey == owner)
            d->MissedNoop = 0;
    }
    int sessions = 0;
    int disconnected = 0;
    auto told = std::make_shared<std::vector<sk::ConnId>>();
    told->reserve(static_cast<std::size_t>(*connected_));
    for (auto& d : drivers_) {
        if (d.Socket == 0)
            continue;
        ++sessions;
        if (missedLimit <= 0 || d.MissedNoop < missedLimit) {
            told->push_back(d.Socket);
            ++d.MissedNoop;
        } else {
            SocketsToClose.push_back(d.Socket);
            ++disconnected;
        }
    }
    // One line for the whole fleet rather than a copy for each driver: the tick that comes
    // with the keep-alive sends each free driver its withdrawals and the keep-alive with one
    // send, from one text for them all. A keep-alive still unsent to a driver who does not
    // read is not queued twice.
    if (!told->empty()) {
        static const auto noop = std::make_shared<const std::string>(AsLine("NOOP"));
        OutLines.push_back(SocketLine{.shared = noop, .onceKey = kKeepAliveKey, .to = std::move(told)});
    }
    if (sk::AdvancedLog() >= 2)
        Log("JAVA: SEND NOOP " + std::to_string(sessions) +
                " disconnected drivers=" + std::to_string(disconnected),
            2);
}

DriverRecord* DriverPort::FindSessionByLogin(const std::string& login, const std::string& password) {
    // The first record of a login decides alone.
    DriverRecord* d = sessions_->FindLogin(login);
    if (!d)
        return nullptr;
    std::string given = password;
    sk::TrimRight(given);
    // A driver without a password has none to give: an empty one never logs in.
    if (given.empty() || d->JPassword.empty() || d->JPassword != given)
        return nullptr;
    sessions_->Candidate(*d);
    return d;
}

void DriverPort::Bind(DriverRecord& d, sk::ConnId socket) {
    if (d.Socket == socket)
        return;
    SetOwner(d.Socket, 0);
    SetOwner(socket, d.UniKey);
    int& connected = *connected_;
    if (d.Socket == 0)
        ++connected;
    else if (socket == 0)
        --connected;
    d.Socket = socket;
    owner_.SessionMoved();
    connectedCount_.store(connected, std::memory_order_relaxed);
}

void DriverPort::EndSessions(std::string_view notice) {
    const auto line =
        std::make_shared<const std::string>(AsLine("MSGS Message=\"" + std::string(notice) + "\""));
    // Behind whatever was queued for them before, then each connection is closed.
    for (auto& d : drivers_) {
        if (d.Socket == 0)
            continue;
        OutLines.push_back(SocketLine{d.Socket, {}, false, line});
        SocketsToClose.push_back(d.Socket);
        SetOwner(d.Socket, 0);
        d.Socket = 0;
        owner_.SessionMoved();
        sk::Sql().SendCommandToDataBase(
            DriversActions(proc::P_Drivers_Actions::Offline).set("@Driver", d.UniKey));
    }
    ProcessSocketOutData();
    ProcessSocketShutdown();
    *connected_ = 0;
    connectedCount_.store(0, std::memory_order_relaxed);
    sessionsReleased_.Set();
}

void DriverPort::Clear() {
    sessions_->Clear();
    *connected_ = 0;
    connectedCount_.store(0, std::memory_order_relaxed);
}

}  // namespace mobgate
