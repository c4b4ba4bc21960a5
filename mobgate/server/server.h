// The drivers' server object: the driver port and the owner of every cache the main
// worker thread keeps. Socket threads only cut lines and queue them; everything else runs
// on the main worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mobgate/cache/driver_extras.h"
#include "mobgate/cache/drivers.h"
#include "mobgate/cache/geo.h"
#include "mobgate/cache/order_rules.h"
#include "mobgate/cache/orders.h"
#include "mobgate/cache/reference_lists.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/driver_port.h"
#include "mobgate/frame/driver_sessions.h"
#include "mobgate/frame/driver_side.h"
#include "mobgate/frame/main_worker.h"
#include "mobgate/frame/order_exchange.h"
#include "mobgate/server/protocol_host.h"
#include "platform/db/datetime.h"
#include "platform/db/fwd.h"
#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/password_guard.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class PassengerSide;
class QueuedReads;

// Failed PINs of a driver's current order: a driver from his address, his account, his
// address and everyone's together; every code checked pays an order from a contract.
inline sk::PasswordGuardLimits DriverPinLimits() {
    sk::PasswordGuardLimits l;
    l.pair = {5, 60, 86400, 86400};
    l.address = {20, 300, 86400, 86400};
    l.account = {10, 300, 86400, 86400};
    l.overall = {200, 60, 3600, 3600};
    l.login = false;
    return l;
}

struct DriverMessageQueueItem {
    int MessageKey = 0;
    int Driver = 0;
    std::string Message;
    bool isReplyForm = false;
    bool isManual = false;
    std::string Date;
};

class k_mobgate final : private ExchangeHost,
                        private DriverSide,
                        private DriverNotices,
                        private SessionSteps,
                        private DriverSessionsOwner {
  public:
    k_mobgate();
    ~k_mobgate();

    // The periods of the main worker's timers and of the keep-alive, in seconds, and the
    // keep-alives a driver may leave unanswered: the ini's, set before the start.
    struct TimerPeriods {
        int GetNewZakazTimeInterval = 0, UpdateDriversTimeInterval = 0, StatusDriversTimeInterval = 0,
            DriverMessagesTimeInterval = 0, UpdateServerPropertiesInterval = 0;
        int NOOPINTERVALCOUNT = 0;
        int NOOPINTERVAL = 0;
    };
    void SetPeriods(const TimerPeriods& periods) { periods_ = periods; }
    const TimerPeriods& Periods() const { return periods_; }

    // Completed passes of the drivers and settings timers: counted by the main worker, watched
    // by the window and the tests from other threads.
    void DriversPassDone() { ++driversPasses_; }
    void SettingsPassDone() { ++settingsPasses_; }
    int DriversPasses() const { return driversPasses_; }
    int SettingsPasses() const { return settingsPasses_; }

    // The caches the main worker keeps, refreshed on its timers, handed out as guarded
    // handles: the program's reloads and the tests that step the server reach them through
    // the handle, while they hold the state lock.
    MainWorkerOnly<ServerProperties&>& Properties() { return propertiesView_; }
    MainWorkerOnly<DriversList&>& Drivers() { return driversView_; }
    MainWorkerOnly<ReferenceLists&>& Lists() { return listsView_; }
    MainWorkerOnly<GeoLists&>& Geo() { return geoView_; }
    // Taximeter records and price rows, announcements for drivers.
    MainWorkerOnly<DriverExtras&>& Extras() { return extrasView_; }
    // Messages waiting for their drivers to be online.
    std::size_t QueuedDriverMessages() const REQUIRES_STATE_LOCK { return driverMessageQueue_.size(); }
    // The reader of the PINs the drivers and the passengers check, while the main worker
    // thread runs (it sets it); null else.
    void SetPinChecks(QueuedReads* reader) { pinChecks_ = reader; }
    QueuedReads* PinChecks() const { return pinChecks_; }

    // The events of the process (shutdown, driver lines queued).
    void SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* driverCommands);
    // Asked to repaint the main window; never waits for the window thread.
    void SetRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }
    // The passenger side (the web server, when it runs): where the answers to passengers'
    // offers go. Not owned; null while there is none.
    void SetPassengerSide(PassengerSide* side) { passengers_ = side; }
    // The driver protocol, which answers the drivers' lines; the port does not start
    // without it. Not owned.
    void SetLineHandler(DriverLineHandler* handler) {
        lineHandler_ = handler;
        port_.SetLines(handler);
    }
    // What the driver protocol reaches of the server.
    const ServerParts& ProtocolParts() const { return protocolParts_; }

    bool Start(int port, bool keepAlive, int rcvBuf, int sndBuf);
    void Stop();

    // The drivers' connections, their sessions and what goes out to them.
    DriverPort& Port() { return port_; }

    // Main worker thread.
    void SendNoop() REQUIRES_STATE_LOCK { port_.SendNoop(periods_.NOOPINTERVALCOUNT); }
    void CheckOrderDriverTimeouts() REQUIRES_STATE_LOCK;

    // Reply texts.
    bool GetLngMessagesFromDataBase();

    // The drivers, refreshed on their timer.
    bool UpdateDriversFromDataBase() REQUIRES_STATE_LOCK;
    // The drivers refresh in its two halves, as the distribution's status refresh: the read of the
    // drivers changed since `since` (and of the keys that still exist), which may run on a
    // thread of its own with a connection of its own, and the update of the list from it.
    struct DriverRows {
        std::vector<DriverRecord> rows;
        std::unordered_set<int> present;
        dorvik::db::DateTime started;
    };
    static void ReadDrivers(dorvik::db::Connection& c, const dorvik::db::DateTime& since, DriverRows& out);
    // Each pass reads back twice the drivers timer's period before the last one began, and
    // never less than twice this many seconds (more than the database's busy time-out).
    static constexpr int kDriversReadOverlapFloor = 60;
    void ApplyDrivers(const DriverRows& read) REQUIRES_STATE_LOCK;
    // Where the next drivers pass reads from.
    const dorvik::db::DateTime& LastDriversUpdate() const { return lastDriversUpdate_; }

    // The main worker thread holds this while it works on a wake; the stop takes it to
    // release the sessions, so the two never touch the drivers at the same time. The parts
    // kept as MainWorkerOnly are reached only while it is held.
    MainWorkerLock& StateLock() { return stateLock_; }

    // The orders cache and the distribution, with the queues.
    OrderDistribution& Distribution() { return distribution_; }
    // Neighbour zones and zone polygons, refreshed on the settings timer.
    bool GetZoneRectPointListFromDatabase() REQUIRES_STATE_LOCK {
        return geo_.GetZoneRectPointListFromDatabase(properties_.JParkType);
    }
    // Sends the drivers' messages that wait in the database and in the queue.
    bool ProcessDriverMessage() REQUIRES_STATE_LOCK;
    // The same read apart from the sending (the main worker reads it on a reader).
    ReloadStep DriverMessagesStep() REQUIRES_STATE_LOCK;

    // The order exchange's clients and what the server does with the exchange.
    OrderExchange& Exchange() REQUIRES_STATE_LOCK { return *exchange_; }
    // The order types, circles, tariffs and requirements the distribution reads.
    OrderRules& Rules() REQUIRES_STATE_LOCK { return *rules_; }
    const OrderRules& Rules() const REQUIRES_STATE_LOCK { return *rules_; }
    // What the passengers' side may ask of the server.
    DriverSideRef& ForPassengers() { return passengersView_; }

    // Forgets every cache and driver (a test that starts on another database).
    void ResetState();

  private:
    // The messages read joined to the queue, and each one whose driver is connected sent.
    void SendDriverMessages(std::vector<DriverMessageQueueItem>& rows) REQUIRES_STATE_LOCK;
    // What the login and the commands ask of the sessions and the drivers' messages.
    PassengerSide* Passengers() const override { return passengers_; }
    DriverRecord* FindSessionByLogin(const std::string& login,
                                     const std::string& password) REQUIRES_STATE_LOCK override {
        return port_.FindSessionByLogin(login, password);
    }
    bool DriversRead() const override { return driversRead_; }
    void BindSession(DriverRecord& d, sk::ConnId socket) REQUIRES_STATE_LOCK override {
        port_.Bind(d, socket);
    }
    void QueueDriverMessage(const std::string& message, int messageKey, int driver, bool isReplyForm,
                            bool isManual, const std::string& date) REQUIRES_STATE_LOCK override;
    void WriteDriverJournal(int type, int driver, int order) REQUIRES_STATE_LOCK override;
    bool SendDriverMessage(int driver, const std::string& text, bool isReplyForm, bool isManual,
                           const std::string& date) REQUIRES_STATE_LOCK override;
    std::string FormatAppUpdateInfo(const DriverRecord& d) const REQUIRES_STATE_LOCK override;
    void SendToEndQueueOnDisconnect(DriverRecord& d) REQUIRES_STATE_LOCK override;
    void SendDriverInfo(DriverRecord& d, bool withQueue = true) REQUIRES_STATE_LOCK override {
        distribution_.SendDriverInfo(d, withQueue);
    }
    std::string GetLngMessage(const std::string& name) const;
    void SetAllDriversOffline();
    void RepaintMainWindow() override;
    // What the port tells of the sessions.
    void SessionMoved() REQUIRES_STATE_LOCK override { distribution_.FreeDriversChanged(); }
    void SessionEnded(DriverRecord& d) REQUIRES_STATE_LOCK override;

    TimerPeriods periods_;
    std::atomic<int> driversPasses_{0};
    std::atomic<int> settingsPasses_{0};
    // The caches and the message queue, the main worker's (the caches are also read by a test
    // stepping the server while it holds the state lock).
    ServerProperties properties_ GUARDED_BY_STATE_LOCK;
    DriversList drivers_ GUARDED_BY_STATE_LOCK;
    ReferenceLists lists_ GUARDED_BY_STATE_LOCK;
    // Neighbour zones and zone polygons, refreshed on the settings timer.
    GeoLists geo_ GUARDED_BY_STATE_LOCK;
    // Taximeter records and price rows, announcements for drivers.
    DriverExtras extras_ GUARDED_BY_STATE_LOCK;
    std::deque<DriverMessageQueueItem> driverMessageQueue_ GUARDED_BY_STATE_LOCK;
    dorvik::db::DateTime lastDriversUpdate_;
    // Failed logins and failed PINs of the drivers' port (main worker thread); emptied at
    // each start.
    sk::PasswordGuard authGuard_;
    sk::PasswordGuard pinGuard_{DriverPinLimits()};
    QueuedReads* pinChecks_ = nullptr;
    std::function<void()> repaint_;
    // Set by the first drivers pass that reached the database since the start.
    bool driversRead_ = false;
    MainWorkerLock stateLock_;
    // The caches as the server hands them out to its callers.
    MainWorkerOnly<ServerProperties&> propertiesView_{stateLock_, properties_};
    MainWorkerOnly<DriversList&> driversView_{stateLock_, drivers_};
    MainWorkerOnly<ReferenceLists&> listsView_{stateLock_, lists_};
    MainWorkerOnly<GeoLists&> geoView_{stateLock_, geo_};
    MainWorkerOnly<DriverExtras&> extrasView_{stateLock_, extras_};
    DriverPort port_{stateLock_, drivers_, static_cast<DriverSessionsOwner&>(*this)};
    MainWorkerOnly<OrderExchange> exchange_{stateLock_, static_cast<ExchangeHost&>(*this)};
    // The rules are themselves reached only by the holder of the lock: they keep the settings
    // directly.
    MainWorkerOnly<OrderRules> rules_{stateLock_, properties_};
    // What the exchange asks of the server.
    OrdersList& ExchangeOrders() REQUIRES_STATE_LOCK override { return distribution_.Orders(); }
    std::string ExchangeText(const std::string& name) const override { return GetLngMessage(name); }
    bool ExchangeTellsTakenElsewhere() const REQUIRES_STATE_LOCK override {
        return properties_.JAutoMsgGetDrv;
    }
    void ExchangeWithdraw(int orderKey, const std::string& message,
                          bool messageFlag) REQUIRES_STATE_LOCK override {
        distribution_.WithdrawZakazFromDrivers(orderKey, 0, message, false, messageFlag, false, 0);
    }
    void ExchangeJournal(int type, int driver, int order) REQUIRES_STATE_LOCK override {
        WriteDriverJournal(type, driver, order);
    }
    void ExchangeTellDriver(int driver) REQUIRES_STATE_LOCK override;
    void ExchangeReleaseDriver(ZakazRecord& order) REQUIRES_STATE_LOCK override;
    DriverSideRef passengersView_{stateLock_, static_cast<DriverSide&>(*this)};
    // What the passengers' side asks of the server.
    const ServerProperties& OfficeSettings() const REQUIRES_STATE_LOCK override { return properties_; }
    const std::vector<RateRecord>& Rates() const REQUIRES_STATE_LOCK override { return rules_->Rates(); }
    const DriversList& AllDrivers() const REQUIRES_STATE_LOCK override { return drivers_; }
    const ZakazRecord* CachedOrder(int key) REQUIRES_STATE_LOCK override {
        return distribution_.Orders().Find(key);
    }
    DriverRecord* CachedDriver(int key) REQUIRES_STATE_LOCK override {
        return distribution_.DriverByKey(key);
    }
    const ZakazPlaceRecord* OrderState(int place) const REQUIRES_STATE_LOCK override {
        return distribution_.OrderState(place);
    }
    std::string ReplyText(const std::string& name) const REQUIRES_STATE_LOCK override {
        return GetLngMessage(name);
    }
    QueuedReads* PinReader() REQUIRES_STATE_LOCK override { return pinChecks_; }
    void QueueMessageToDriver(const std::string& message, int driver) REQUIRES_STATE_LOCK override {
        QueueDriverMessage(message, 0, driver, true, true, "");
    }
    void LineToDriver(sk::ConnId socket, std::string text) REQUIRES_STATE_LOCK override {
        port_.SendToDriver(socket, std::move(text));
    }
    void SendQueuedToDrivers() REQUIRES_STATE_LOCK override { port_.ProcessSocketOutData(); }
    bool MayGetOrders(DriverRecord& d) REQUIRES_STATE_LOCK override {
        return distribution_.CheckDriverCanGetZakaz(d, true);
    }
    bool OfferWebOrder(WebOffer offer, int clientRating) REQUIRES_STATE_LOCK override {
        return lineHandler_->SendWebOrderOffer(std::move(offer), clientRating);
    }
    PassengerSide* passengers_ = nullptr;
    ReplyTexts lngMessages_;
    DriverLineHandler* lineHandler_ = nullptr;
    OrderDistribution distribution_{DistributionParts{.lock = stateLock_,
                                                      .port = port_,
                                                      .properties = properties_,
                                                      .drivers = drivers_,
                                                      .lists = lists_,
                                                      .geo = geo_,
                                                      .texts = lngMessages_,
                                                      .rules = rules_,
                                                      .exchange = exchange_,
                                                      .messages = static_cast<DriverMessaging&>(*this),
                                                      .noopInterval = periods_.NOOPINTERVAL,
                                                      .noopIntervalCount = periods_.NOOPINTERVALCOUNT}};
    const ServerParts protocolParts_{.port = port_,
                                     .properties = properties_,
                                     .drivers = drivers_,
                                     .sessions = port_.GuardedSessions(),
                                     .places = distribution_.Places(),
                                     .lists = lists_,
                                     .texts = lngMessages_,
                                     .extras = extras_,
                                     .geo = geo_,
                                     .geoPoints = distribution_.GeoPoints(),
                                     .orders = distribution_.GuardedOrders(),
                                     .rules = rules_,
                                     .indexes = distribution_.GuardedIndexes(),
                                     .exchange = exchange_,
                                     .authGuard = authGuard_,
                                     .pinGuard = pinGuard_,
                                     .pinChecks = pinChecks_,
                                     .notices = *this,
                                     .orderSteps = distribution_,
                                     .queues = distribution_,
                                     .sessionSteps = *this};
};

// The process's one drivers' server.
k_mobgate& Server();

}  // namespace mobgate
