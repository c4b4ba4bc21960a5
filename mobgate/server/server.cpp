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

k_mobgate::k_mobgate() = default;
k_mobgate::~k_mobgate() = default;

void k_mobgate::SetEvents(sys::Event* shutdown, sys::Event* driverCommands) {
    port_.SetEvents(shutdown, driverCommands);
}

void k_mobgate::RepaintMainWindow() {
    if (repaint_)
        repaint_();
}

bool k_mobgate::Start(int port, bool keepAlive, int rcvBuf, int sndBuf) {
    // Every line is answered by the driver protocol: a port without it would take drivers'
    // lines and answer none.
    if (!lineHandler_) {
        sk::WriteLog("JAVA: no driver protocol to answer the drivers' lines", 0);
        return false;
    }
    lastDriversUpdate_ = db::DateTime::FromCivil(2000, 1, 1);
    driversRead_ = false;
    // Drivers of mobile applications whom an earlier run left online are offline now.
    sk::Sql().SendCommandToDataBase(
        db::Call("P_DriversPlaceWrites").set("@R", proc::P_DriversPlaceWrites::ClearStaleOnline));
    authGuard_.Clear();
    // The photo server checks the same passwords: both count every guess in the database.
    authGuard_.ShareThrough(sk::kDriverPasswordGuard, sk::OwnConnectionRun(), sk::ServiceWriteQueue());
    pinGuard_.Clear();
    return port_.Start(port, keepAlive, rcvBuf, sndBuf);
}

// The rest of a driver's leaving with his connection, after the port released his session.
void k_mobgate::SessionEnded(DriverRecord& d) {
    if (properties_.JJournalLogin)
        sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::Journal)
                                            .set("@JournalType", proc::P_Drivers_Actions::Disconnected)
                                            .set("@Driver", d.UniKey));
    SendToEndQueueOnDisconnect(d);
    RepaintMainWindow();
    d.WebOffers.clear();
}

void k_mobgate::CheckOrderDriverTimeouts() {
    for (auto& d : drivers_) {
        if (d.WebOffers.empty())
            continue;
        const std::int64_t now = NowSecs();
        for (auto it = d.WebOffers.begin(); it != d.WebOffers.end();) {
            if (now - it->offeredAt > properties_.WEBDriverConfirmTimer) {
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

void k_mobgate::SetAllDriversOffline() {
    sk::WriteLog("PROGRAM: all drivers to Offline", 1);
    // No line is handled on the socket thread from here on: the sessions are about to end.
    port_.HandleHereUnder(nullptr);
    // A main thread stuck in a long database call must not hold the stop for ever.
    if (!stateLock_.try_lock_for(std::chrono::seconds(3))) {
        sk::WriteLog("PROGRAM: main thread busy, drivers not set offline", 0);
        port_.LeaveSessions();
        return;
    }
    port_.EndSessions(GetLngMessage("VOVOREZ_PROTOCOL_SERVER_RESTART"));
    stateLock_.unlock();
}

void k_mobgate::ResetState() {
    {
        // Between runs no main worker holds the lock; it is taken all the same, since every
        // cache below is the holder's.
        StateHold state(stateLock_);
        Exchange().StopClients();
        Rules().Clear();
        distribution_.Reset();
        port_.Clear();
        properties_ = ServerProperties{};
        drivers_.clear();
        lists_ = ReferenceLists{};
        geo_ = GeoLists{};
        driverMessageQueue_.clear();
        extras_ = DriverExtras{};
    }
    lngMessages_.clear();
    driversPasses_ = 0;
    settingsPasses_ = 0;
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
    port_.Join();
    // The guard's own connection is closed with the stop, not with the process's statics.
    authGuard_.ShareThrough({}, nullptr, nullptr);
    sk::WriteLog("PROGRAM: server socket for drivers thread stopped", 0);
}

}  // namespace mobgate
