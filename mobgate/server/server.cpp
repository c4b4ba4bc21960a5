#include "mobgate/server/server.h"
#include "database/procedures/codes/P_DriversPlaceWrites.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "mobgate/frame/lines.h"
#include "mobgate/frame/passenger_side.h"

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

k_mobgate& Server() {
    static k_mobgate server;
    return server;
}

k_mobgate::k_mobgate() : LinePort("JAVA") {
    // A connection that has not logged in within two minutes goes, whatever it sends; the
    // drivers' descriptors are kept from a crowd on the passengers' port.
    SetLoginTimeout(kLoginTimeout);
    SetDescriptorReserve(kDriverDescriptors);
}
k_mobgate::~k_mobgate() = default;

void k_mobgate::SetEvents(sys::Event* shutdown, sys::Event* driverCommands) {
    shutdown_ = shutdown;
    SetCommandsEvent(driverCommands);
}

void k_mobgate::RepaintMainWindow() {
    if (repaint_)
        repaint_();
}

bool k_mobgate::Start(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    // Every line is answered by the driver protocol: a port without it would take drivers'
    // lines and answer none.
    if (!lineHandler_) {
        Log("JAVA: no driver protocol to answer the drivers' lines", 0);
        return false;
    }
    lastDriversUpdate = db::DateTime::FromCivil(2000, 1, 1);
    driversRead_ = false;
    // Drivers of mobile applications whom an earlier run left online are offline now.
    sk::Sql().SendCommandToDataBase(
        db::Call("P_DriversPlaceWrites").set("@R", proc::P_DriversPlaceWrites::ClearStaleOnline));
    SetListenSettings(port, keepAlive, rcvBuf, sndBuf);
    sessionsReleased_.Reset();
    AuthGuard.Clear();
    PinGuard.Clear();
    return StartSocketThread("mobgate-socket");
}

void k_mobgate::SocketThread() {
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

void k_mobgate::OnIncomingConnection(sk::TKelvorClientConnection& c) {
    if (sk::AdvancedLog() >= 1)
        LogLimited("JAVA:Incoming Connection", c.peerAddress, "JAVA:Incoming Connection " + c.peerAddress, 1);
}

// Runs on the main worker thread, in order with the lines that connection sent before it
// closed.
void k_mobgate::ReleaseSession(sk::ConnId socket) {
    DriverRecord* d = FindDriverBySocket(Drivers, socket);
    Sessions.Forget(socket);
    if (!d)
        return;
    BindSession(*d, 0);
    d->MissedNoop = 0;
    d->LastRefuseTime = 0;
    sk::Sql().SendCommandToDataBase(
        DriversActions(proc::P_Drivers_Actions::Offline).set("@Driver", d->UniKey));
    Log("JAVA: OnConnectionClosed DRIVER=" + std::to_string(d->UniKey), 1);
    if (Properties.JJournalLogin)
        sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::Journal)
                                            .set("@JournalType", 2)
                                            .set("@Driver", d->UniKey));
    SendToEndQueueOnDisconnect(*d);
    RepaintMainWindow();
    d->WebOffers.clear();
}

void k_mobgate::SendToDriver(sk::ConnId socket, std::string text) {
    QueueLine(socket, std::move(text));
}

bool k_mobgate::AnswerHere(std::string_view line, int owner, std::string& answer) {
    // The trace of every line is written by the main worker thread, in order with the rest.
    if (line.size() < 4 || line.substr(0, 4) != "NOOP" || sk::AdvancedLog() >= 2)
        return false;
    if (owner == 0)
        return true;
    const std::string k = sk::GetAttrValue(line, "K");
    if (!k.empty()) {
        std::string reply = "NOOP";
        reply += Quoted("K", k);
        answer += AsLine(std::move(reply));
    }
    if (sk::AdvancedLog() >= 1)
        Log("JAVA: NOOP IN:" + std::to_string(owner), 1);
    return true;
}

void k_mobgate::SendNoop() {
    // The keep-alives the socket thread answered since the last tick.
    for (const auto& [socket, owner] : TakeAnsweredHere()) {
        DriverRecord* d = FindDriverBySocket(Drivers, socket);
        if (d && d->UniKey == owner)
            d->MissedNoop = 0;
    }
    int sessions = 0;
    int disconnected = 0;
    for (auto& d : Drivers) {
        if (d.Socket == 0)
            continue;
        ++sessions;
        if (NOOPINTERVALCOUNT <= 0 || d.MissedNoop < NOOPINTERVALCOUNT) {
            SendToDriver(d.Socket, "NOOP");
            ++d.MissedNoop;
        } else {
            SocketsToClose.push_back(d.Socket);
            ++disconnected;
        }
    }
    if (sk::AdvancedLog() >= 2)
        Log("JAVA: SEND NOOP " + std::to_string(sessions) +
                " disconnected drivers=" + std::to_string(disconnected),
            2);
}

void k_mobgate::CheckOrderDriverTimeouts() {
    for (auto& d : Drivers) {
        if (d.WebOffers.empty())
            continue;
        const std::int64_t now = NowSecs();
        for (auto it = d.WebOffers.begin(); it != d.WebOffers.end();) {
            if (now - it->offeredAt > Properties.WEBDriverConfirmTimer) {
                if (passengers_)
                    passengers_->SendToClientSockets(
                        it->webClient,
                        OrderDriverRefusal("Водитель не подтвердил заказ.Выберите другого.", it->driverKey));
                it = d.WebOffers.erase(it);
            } else {
                ++it;
            }
        }
    }
}

DriverRecord* k_mobgate::FindSessionByLogin(const std::string& login, const std::string& password) {
    // The first record of a login decides alone.
    DriverRecord* d = Sessions.FindLogin(login);
    if (!d)
        return nullptr;
    std::string given = password;
    sk::TrimRight(given);
    // A driver without a password has none to give: an empty one never logs in.
    if (given.empty() || d->JPassword.empty() || d->JPassword != given)
        return nullptr;
    Sessions.Candidate(*d);
    return d;
}

void k_mobgate::BindSession(DriverRecord& d, sk::ConnId socket) {
    if (d.Socket == socket)
        return;
    SetOwner(d.Socket, 0);
    SetOwner(socket, d.UniKey);
    if (d.Socket == 0)
        ++connected_;
    else if (socket == 0)
        --connected_;
    d.Socket = socket;
    distribution_.FreeDriversChanged();
    ConnectedDriversCount = connected_;
}

void k_mobgate::SetAllDriversOffline() {
    Log("PROGRAM: all drivers to Offline", 1);
    // A main thread stuck in a long database call must not hold the stop for ever.
    std::unique_lock<MainWorkerLock> state(stateLock_, std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!state.try_lock() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!state.owns_lock()) {
        Log("PROGRAM: main thread busy, drivers not set offline", 0);
        sessionsReleased_.Set();
        return;
    }
    std::string notice = "MSGS Message=\"" + GetLngMessage("VOVOREZ_PROTOCOL_SERVER_RESTART") + "\"";
    std::erase(notice, '\n');
    std::erase(notice, '\r');
    const auto line = std::make_shared<const std::string>(notice + "\r\n");
    // Behind whatever was queued for them before, then each connection is closed.
    for (auto& d : Drivers) {
        if (d.Socket == 0)
            continue;
        OutLines.push_back(SocketLine{d.Socket, {}, false, line});
        SocketsToClose.push_back(d.Socket);
        SetOwner(d.Socket, 0);
        d.Socket = 0;
        distribution_.FreeDriversChanged();
        sk::Sql().SendCommandToDataBase(
            DriversActions(proc::P_Drivers_Actions::Offline).set("@Driver", d.UniKey));
    }
    ProcessSocketOutData();
    ProcessSocketShutdown();
    connected_ = 0;
    ConnectedDriversCount = 0;
    sessionsReleased_.Set();
}

void k_mobgate::ResetState() {
    {
        // Between runs no main worker holds the lock; the exchange's clients, the order rules
        // and the distribution's orders and indexes are its own.
        std::lock_guard<MainWorkerLock> state(stateLock_);
        Exchange().StopClients();
        Rules().Clear();
        distribution_.Reset();
    }
    Properties = ServerProperties{};
    Sessions.Clear();
    Drivers.clear();
    Lists = ReferenceLists{};
    Geo = GeoLists{};
    DriverMessageQueue.clear();
    Extras = DriverExtras{};
    lngMessages_.clear();
    connected_ = 0;
    ConnectedDriversCount = 0;
    DriversPasses = 0;
    SettingsPasses = 0;
}

void k_mobgate::ExchangeTellDriver(int driver) {
    if (DriverRecord* d = distribution_.DriverByKey(driver))
        distribution_.SendDriverZakazInfo(*d);
}

void k_mobgate::ExchangeReleaseDriver(ZakazRecord& z) {
    if (DriverRecord* d = distribution_.DriverByKey(z.Driver); d && d->ActiveZakaz == z.UniKey)
        d->ActiveZakaz = 0;
    z.Driver = 0;
    distribution_.DriversChanged();
}

void k_mobgate::Stop() {
    SetAllDriversOffline();
    if (!JoinSocketThread(2000) && !JoinSocketThread(2000)) {
        Log("PROGRAM: socket thread did not end in time", 0);
        // It ends (it waits for nothing but its own passes, which at a large fleet send the
        // last output and close every connection): the process must not end under it, or
        // it would serve connections of a server already destroyed.
        JoinSocketThread(-1);
    }
    Log("PROGRAM: server socket for drivers thread stopped", 0);
}

}  // namespace mobgate
