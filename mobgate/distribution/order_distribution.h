// The orders cache and the distribution: the active orders as the database last gave them,
// the drivers' live state, the one-second tick that offers orders to drivers, the queues by
// parking and the lines that tell drivers about all of it. Owned by the main worker: its
// state is kept as MainWorkerOnly, so a caller without the state lock is stopped at the
// first reach. What it needs of the rest of the server it is handed at its making: the line
// port its lines go out through, the caches it reads, and the messages and journal of the
// drivers as a small interface.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mobgate/cache/drivers.h"
#include "mobgate/cache/geo.h"
#include "mobgate/cache/order_rules.h"
#include "mobgate/cache/orders.h"
#include "mobgate/cache/reference_lists.h"
#include "mobgate/cache/reload_step.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/distribution/driver_indexes.h"
#include "mobgate/distribution/steps.h"
#include "mobgate/frame/line_port.h"
#include "mobgate/frame/main_worker.h"
#include "mobgate/frame/order_exchange.h"
#include "platform/db/fwd.h"

namespace mobgate {

class AttrLine;

// One driver's live state as the status refresh reads it.
struct DriverStatusRow {
    int driver = 0, zone = 0, region = 0, queue = 0, rating = 0, ratingInvisible = 0, zakazCount = 0,
        clientType = 0, activeZakaz = 0, vState = 0;
    std::string zoneName, regionName, banReason;
    bool isBan = false, isFree = false, isOnline = false;
    float balance = 0;
    std::int64_t acceptPhoto = 0, rejectPhoto = 0, lastPhoto = 0;
};

// The server's parts the distribution reads and writes, the same for its whole life.
struct DistributionParts {
    const MainWorkerLock& lock;
    // Where the lines to drivers are queued (directly: the tick sends one to each driver
    // it offers an order).
    LinePort& port;
    // The caches the server keeps, reached only by the holder of the state lock.
    const ServerProperties& properties GUARDED_BY_STATE_LOCK;
    DriversList& drivers GUARDED_BY_STATE_LOCK;
    const ReferenceLists& lists GUARDED_BY_STATE_LOCK;
    const GeoLists& geo GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts;
    MainWorkerOnly<OrderRules>& rules;
    MainWorkerOnly<OrderExchange>& exchange;
    DriverMessaging& messages;
    // The keep-alive settings the driver information line tells.
    const int& noopInterval;
    const int& noopIntervalCount;
};

// The link to a new application a driver's information line carries, by his client type.
std::string AppUpdateInfo(const ServerProperties& p, const DriverRecord& d);

class OrderDistribution final : public OrderSteps, public QueueSteps {
  public:
    explicit OrderDistribution(const DistributionParts& parts);
    OrderDistribution(const OrderDistribution&) = delete;
    OrderDistribution& operator=(const OrderDistribution&) = delete;

    // The cached orders and the indexes over them and the drivers; the guarded forms for
    // the parts that keep a reference and reach through it each time.
    OrdersList& Orders() REQUIRES_STATE_LOCK { return *orders_; }
    MainWorkerOnly<OrdersList>& GuardedOrders() { return orders_; }
    DriverIndexes& Indexes() REQUIRES_STATE_LOCK { return *indexes_; }
    MainWorkerOnly<DriverIndexes>& GuardedIndexes() { return indexes_; }
    DriverRecord* DriverByKey(int key) REQUIRES_STATE_LOCK { return indexes_->DriverByKey(key); }
    // Something changed which drivers hold which orders, where they stand or who is
    // connected: the indexes are worked out again when next needed.
    void DriversChanged() REQUIRES_STATE_LOCK { indexes_->DriversChanged(); }
    // A driver became free or busy, or was connected or disconnected: the free drivers a
    // withdrawal tells are looked up again.
    void FreeDriversChanged() REQUIRES_STATE_LOCK { indexes_->FreeDriversChanged(); }
    // For tests: how many times the free drivers were marked for looking up again.
    std::uint64_t FreeDriversGeneration() const REQUIRES_STATE_LOCK {
        return indexes_->FreeDriversGeneration();
    }
    // Completed whole orders refreshes (the tests watch them from other threads).
    int OrdersPasses() const { return ordersPasses_.load(); }

    // The order states and the parkings, refreshed on the timers.
    bool GetZakazPlaceFromDatabase();
    ReloadStep GetZakazPlaceFromDatabaseStep();
    const std::vector<ZakazPlaceRecord>& Places() const { return places_; }
    const ZakazPlaceRecord* OrderState(int place) const;
    bool GetGeoListFromDatabase() REQUIRES_STATE_LOCK;
    // The same read apart from its apply (which needs the state lock).
    ReloadStep GetGeoListFromDatabaseStep() REQUIRES_STATE_LOCK;
    const std::vector<GeoPointRecord>& GeoPoints() const { return geoPoints_; }

    // One order read again into `single`, or (null) the full orders refresh.
    int GetNewZakazFromDataBase(ZakazRecord* single = nullptr) REQUIRES_STATE_LOCK;
    // The full orders refresh in its two halves: the read of every active order (the rows
    // read before an error stay, `complete` only when the end was reached), and the update
    // of the cache and the drivers from it.
    struct OrderRows {
        std::vector<ZakazRecord> rows;
        bool complete = false;
        std::vector<int> gone;  // the cached orders the read no longer returned, to be swept
        // The closing of an order a driver held reads the order once more and the driver's
        // previous order. After an outage thousands close in one pass: the read takes those
        // rows as well, for the orders it finds gone, so the sweep reads nothing on the
        // thread that answers the drivers. `held` is noted before the read (NoteHeldOrders).
        struct Held {
            int order = 0, driver = 0;
            bool online = false;
        };
        std::vector<Held> held;
        bool withPrevious = false;
        bool closingsRead = false;
        // By order: its row now (none when the database no longer returns it).
        std::unordered_map<int, std::optional<ZakazRecord>> closing;
        // By driver: his previous order (none when he has none).
        std::unordered_map<int, std::optional<ZakazRecord>> previous;
    };
    // Notes the orders a driver holds, before the read (on the main worker).
    void NoteHeldOrders(OrderRows& read) REQUIRES_STATE_LOCK;
    static void ReadOrders(dorvik::db::Connection& c, OrderRows& out);
    // One order's row into `out` (with several rows the last): the number of rows read.
    static int ReadOneOrder(dorvik::db::Connection& c, int key, ZakazRecord& out);
    // The key of the driver's last closed order, 0 when he has none.
    static int ReadLastClosedOrder(dorvik::db::Connection& c, int driver);
    // The update a share at a time, so that the drivers' lines are answered between the
    // shares of a thousand new orders: the rows from `next` on until `budget` is spent
    // (zero: all of them), returning where it stopped; then, once, the sweep.
    std::size_t ApplyOrderRows(OrderRows& read, std::size_t next,
                               std::chrono::steady_clock::duration budget) REQUIRES_STATE_LOCK;
    // The sweep a share at a time as well: after an outage thousands of orders may have
    // closed meanwhile, and each closing reads the database and tells its driver. Begin
    // notes the orders to sweep (and shows them closed at once); each share sweeps from
    // `next` on until `budget` is spent, returning where it stopped; End counts the pass.
    void BeginOrdersSweep(OrderRows& read) REQUIRES_STATE_LOCK;
    std::size_t SweepOrders(OrderRows& read, std::size_t next,
                            std::chrono::steady_clock::duration budget) REQUIRES_STATE_LOCK;
    int EndOrdersSweep(const OrderRows& read) REQUIRES_STATE_LOCK;

    // The status refresh in its two halves: the read, which needs no cache and may run on a
    // thread of its own with a connection of its own, and the update of the drivers from it,
    // a share at a time as the orders refresh's: the marks, the rows from `next` on until
    // `budget` is spent (zero: all of them; at least one), then the end of the run (the
    // drivers not seen, the sort and the queue lines).
    bool UpdateStatusFromDataBase() REQUIRES_STATE_LOCK;
    static std::vector<DriverStatusRow> ReadDriverStatus(dorvik::db::Connection& c);
    void BeginDriverStatus() REQUIRES_STATE_LOCK;
    std::size_t ApplyDriverStatusRows(const std::vector<DriverStatusRow>& rows, std::size_t next,
                                      std::chrono::steady_clock::duration budget) REQUIRES_STATE_LOCK;
    void FinishDriverStatus() REQUIRES_STATE_LOCK;
    // Tells every waiting driver with a session why he gets no orders (after each drivers
    // refresh).
    void CheckDriversState() REQUIRES_STATE_LOCK;

    // The distribution tick: every order under distribution a step on.
    void ProcessTaskZakazQueue() REQUIRES_STATE_LOCK;
    void WithdrawZakazFromDrivers(int orderKey, int exceptDriver, const std::string& message,
                                  bool queueMessage, bool messageFlag, bool freeFund,
                                  int kind) REQUIRES_STATE_LOCK override;

    // May the driver get orders at all; with sendReason he is told why not.
    bool CheckDriverCanGetZakaz(DriverRecord& d, bool sendReason) REQUIRES_STATE_LOCK override;
    // What the photo control of his car type says of the driver.
    PhotoCheck CheckDriverPhotoAccept(const DriverRecord& d) const REQUIRES_STATE_LOCK override;
    bool CheckPredvReservationLimit(const DriverRecord& d, int& count) REQUIRES_STATE_LOCK override;

    // Queues and parkings.
    void SortDriverList() REQUIRES_STATE_LOCK override;
    bool SetDriverQueueZone(int place, DriverRecord& d) REQUIRES_STATE_LOCK override;
    bool SendZonesInfo(bool countsOnly, DriverRecord& d) REQUIRES_STATE_LOCK override;
    void SendZoneDriverList(const std::string& placeText, DriverRecord& d) REQUIRES_STATE_LOCK override;

    // Lines about orders and drivers.
    std::string FormatNewZakazMessage(int decisionTime, const ZakazRecord& order) const REQUIRES_STATE_LOCK;
    std::string FormatSndpMessage(const ZakazRecord& order) const REQUIRES_STATE_LOCK;
    bool SendDriverZakazInfo(DriverRecord& d) REQUIRES_STATE_LOCK override;
    bool SendDriverPrevZakazInfo(DriverRecord& d) REQUIRES_STATE_LOCK;
    // The INFP line of an order already read.
    bool SendDriverPrevZakazLine(DriverRecord& d, const ZakazRecord& z) REQUIRES_STATE_LOCK;
    bool SendDistributionZakazList(DriverRecord& d) REQUIRES_STATE_LOCK override;
    // The driver information line (INFO), then his queue line, unless the caller sends
    // that itself once the queues are sorted.
    void SendDriverInfo(DriverRecord& d, bool withQueue = true) REQUIRES_STATE_LOCK;

    // Forgets every order, index, state and parking (a test that starts on another
    // database); the caller holds the state lock.
    void Reset() REQUIRES_STATE_LOCK;

  private:
    // The parkings read merged into the list: places keep their order from load to load.
    void ApplyGeoRows(const std::vector<GeoPointRecord>& rows) REQUIRES_STATE_LOCK;
    int ApplyOrders(OrderRows& read) REQUIRES_STATE_LOCK;
    int FinishOrders(OrderRows& read) REQUIRES_STATE_LOCK;
    // A row of the orders refresh, or a swept order, applied to the cache and the drivers,
    // a step at a time.
    struct OrderChange;
    void ProcessZakazChange(ZakazRecord& row) REQUIRES_STATE_LOCK;
    bool TakeOrderRow(OrderChange& ch) REQUIRES_STATE_LOCK;  // false: the row stops there (a locked order)
    void AddNewOrder(OrderChange& ch) REQUIRES_STATE_LOCK;
    bool ApplyKnownOrder(OrderChange& ch) REQUIRES_STATE_LOCK;
    void GiveOrderToDriver(OrderChange& ch) REQUIRES_STATE_LOCK;
    void CloseOrder(OrderChange& ch) REQUIRES_STATE_LOCK;
    void StartDuePreOrder(OrderChange& ch) REQUIRES_STATE_LOCK;
    void HoldReservation(OrderChange& ch) REQUIRES_STATE_LOCK;
    void TellStateChange(OrderChange& ch) REQUIRES_STATE_LOCK;
    void TellDriverChange(OrderChange& ch) REQUIRES_STATE_LOCK;
    void TellDriverRemoved(OrderChange& ch) REQUIRES_STATE_LOCK;
    void TellDriverReplaced(OrderChange& ch) REQUIRES_STATE_LOCK;
    void WithdrawClosedOrder(ZakazRecord& order) REQUIRES_STATE_LOCK;
    void AskTimeToClient(DriverRecord& d, const ZakazRecord& order,
                         std::string_view orderLabel) REQUIRES_STATE_LOCK;
    // A closed order read again, and its driver's previous order: from what the refresh's
    // read brought along when it did, else read here.
    static void ReadClosings(dorvik::db::Connection& c, OrderRows& out);
    void RereadClosedOrder(ZakazRecord& order) REQUIRES_STATE_LOCK;
    void SendPreviousOrder(DriverRecord& d) REQUIRES_STATE_LOCK;
    void ApplyDriverStatus(const std::vector<DriverStatusRow>& rows) REQUIRES_STATE_LOCK;
    void ProcessZakazDistribution(ZakazRecord& order) REQUIRES_STATE_LOCK;
    // The offer of an order to the drivers its circle reaches, in its steps: the drivers to
    // weigh, each one's checks (the tag the rejected-drivers trace gives the first he fails;
    // empty: left out untold), the ranking by distance, and the lines to the first of them.
    int SendNewZakazNotify(int orderKey) REQUIRES_STATE_LOCK;
    struct Offer;
    struct OfferCandidate;
    const std::vector<DriverRecord*>& DriversToWeigh(const Offer& offer, bool tags,
                                                     std::vector<DriverRecord*>& all) REQUIRES_STATE_LOCK;
    std::vector<OfferCandidate> OfferCandidates(const Offer& offer) REQUIRES_STATE_LOCK;
    const char* OfferRefusal(const Offer& offer, OfferCandidate& candidate) REQUIRES_STATE_LOCK;
    bool StandsWhereOfferReaches(const Offer& offer, const DriverRecord& d) const REQUIRES_STATE_LOCK;
    // False when the circle's radius left nobody.
    bool RankOfferCandidates(const Offer& offer,
                             std::vector<OfferCandidate>& candidates) const REQUIRES_STATE_LOCK;
    int OfferToCandidates(const Offer& offer, std::vector<OfferCandidate>& candidates) REQUIRES_STATE_LOCK;
    void AutoAssignOrder(DriverRecord& d, ZakazRecord& order) REQUIRES_STATE_LOCK;
    int SendNewZakazAsFree(int orderKey) REQUIRES_STATE_LOCK;
    bool IsZakazFreeForDistribution(int orderKey) REQUIRES_STATE_LOCK;
    void DriverZakazRemovedAction(int orderKey, DriverRecord& d) REQUIRES_STATE_LOCK;
    int CountZoneDrivers(int place, int carType) const REQUIRES_STATE_LOCK;
    int GetDriverQueuePosition(int driverKey, int zone, int geoRegion) const REQUIRES_STATE_LOCK;
    void SendDriverQueue(int driverKey) REQUIRES_STATE_LOCK;
    void SendQueueLine(DriverRecord& d, int place) REQUIRES_STATE_LOCK;
    // Queue lines to the drivers with a session: every one, or only those named.
    void SendQueueLines(const std::unordered_set<int>* only = nullptr) REQUIRES_STATE_LOCK;

    // The current order's line (INFZ) in its parts: the trace the driver reads, and the order's
    // own attributes (the rate's, the discounts' and the hourly payment's are built apart).
    std::string InfzTrace(const ZakazRecord& order, const RateRecord* rate) const REQUIRES_STATE_LOCK;
    void AddInfzOrder(AttrLine& line, const ZakazRecord& order) const REQUIRES_STATE_LOCK;

    void SendToDriver(sk::ConnId socket, std::string text) { p_.port.QueueLine(socket, std::move(text)); }
    std::string GetLngMessage(const std::string& name) const { return ReplyText(p_.texts, name); }
    OrderRules& Rules() REQUIRES_STATE_LOCK { return *p_.rules; }
    const OrderRules& Rules() const REQUIRES_STATE_LOCK { return *p_.rules; }
    // Queues a database write nobody waits for.
    static void SendCommand(dorvik::db::Call c);
    static void Log(std::string_view text, int level);

    const DistributionParts p_;

    MainWorkerOnly<OrdersList> orders_;
    MainWorkerOnly<DriverIndexes> indexes_;
    // What a status run applied a share at a time carries to its end.
    struct StatusRun {
        bool resort = false, queueChanged = false;
        std::unordered_set<int> queueDue;
    };
    MainWorkerOnly<StatusRun> statusRun_;
    std::vector<ZakazPlaceRecord> places_;
    std::vector<GeoPointRecord> geoPoints_;
    std::atomic<int> ordersPasses_{0};
    // While a sweep runs: what its read brought along for the closings.
    const OrderRows* sweepReads_ = nullptr;
};

}  // namespace mobgate
