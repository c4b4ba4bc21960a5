// The orders cache: loading the active orders, applying each row to the cache and to the
// drivers concerned, with the drivers' live state.
#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Drivers_Place.h"
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

// Keeps the cached drivers and orders in step with the database. Each refresh has a reading half,
// which fills plain rows, and an applying half, which changes the cache and tells the drivers; the
// applying can be cut into timed shares. Driver status goes through BeginDriverStatus,
// ApplyDriverStatusRows and FinishDriverStatus, with statusRun_ carrying what the shares collect.
// Orders go through NoteHeldOrders, ReadOrders, ApplyOrderRows and then the sweep, which closes
// and erases cached orders the read no longer returned. Refreshed rows and swept orders alike pass
// through ProcessZakazChange, and isSeen links the two stages. These calls must keep that order.
OrderDistribution::OrderDistribution(const DistributionParts& parts)
    : p_(parts), orders_(parts.lock), indexes_(parts.lock, parts.drivers, orders_), statusRun_(parts.lock) {}

// Returns to the state before the first refresh. With ordersPasses_ back at zero, the orders of
// the next refresh count as held before the start, so their drivers are not told of them as new.
void OrderDistribution::Reset() {
    indexes_->Clear();
    orders_->clear();
    *statusRun_ = {};
    places_.clear();
    geoPoints_.clear();
    ordersPasses_ = 0;
}

void OrderDistribution::Log(std::string_view text, int level) {
    sk::WriteLog(text, level);
}

void OrderDistribution::SendCommand(db::Call c) {
    sk::Sql().SendCommandToDataBase(std::move(c));
}

// Finds a state by its code, the first match winning, and gives null for an unknown one. The
// pointer leads into places_, so it must not be kept across a reload of the states or a Reset.
const ZakazPlaceRecord* OrderDistribution::OrderState(int place) const {
    for (const ZakazPlaceRecord& p : places_)
        if (p.ZPLACE == place)
            return &p;
    return nullptr;
}

bool OrderDistribution::UpdateStatusFromDataBase() {
    std::vector<DriverStatusRow> rows;
    const bool ok = sk::Sql().RunLoader("UpdateStatusFromDataBase",
                                        "SQL: ", [&](db::Connection& c) { rows = ReadDriverStatus(c); });
    // A failed read applies nothing. Otherwise the drivers missing from a partial result would be
    // left unseen and go offline in FinishDriverStatus.
    if (!ok)
        return false;
    ApplyDriverStatus(rows);
    return true;
}

// Works with the connection and its own result only, not with the cached drivers; the changes are
// made later by ApplyDriverStatusRows.
std::vector<DriverStatusRow> OrderDistribution::ReadDriverStatus(db::Connection& c) {
    // A photo date as seconds; NULL and a date before 1900 are none.
    auto photoTime = [](const db::Value& v) -> std::int64_t {
        const auto when = v.asOptionalDateTime();
        return when && *when >= db::DateTime::FromCivil(1900, 1, 1) ? when->secs : 0;
    };
    std::vector<DriverStatusRow> rows;
    db::Call call("P_Drivers_Place");
    call.set("@R", proc::P_Drivers_Place::All);
    auto rs = c.open(call);
    rows.reserve(rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) {
        DriverStatusRow r;
        r.driver = rs.value("Driver").asInt32();
        r.zoneName = rs.value("NAMEZONE").asText();
        r.zone = rs.value("Zone").asInt32();
        r.region = rs.value("GeoRegion").asInt32();
        r.regionName = rs.value("NameGeoRegion").asText();
        // The ban is the presence of a reason, not its text: an empty but non-NULL reason still
        // bans the driver.
        r.isBan = !rs.value("BanReason").isNull();
        r.banReason = rs.value("BanReason").asText();
        r.isFree = rs.value("isFree").asBool();
        r.queue = rs.value("Queue").asInt32();
        r.balance = static_cast<float>(rs.value("ActiveBalance").asDouble());
        r.rating = rs.value("RatingFinal").asInt32();
        r.ratingInvisible = rs.value("RatingFinalInvisible").asInt32();
        r.zakazCount = rs.value("ZakazCount").asInt32();
        r.isOnline = rs.value("isOnline").asBool();
        r.clientType = rs.value("ClientType").asInt32();
        r.activeZakaz = rs.value("ActiveZakaz").asInt32();
        r.vState = rs.value("v_state").asInt32();
        r.acceptPhoto = photoTime(rs.value("DateAcceptPhoto"));
        r.rejectPhoto = photoTime(rs.value("DateRejectPhoto"));
        r.lastPhoto = photoTime(rs.value("TMP_DATE_LAST_PHOTO"));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The whole status in one go: a zero budget means no time limit, so the single call takes all
// rows.
void OrderDistribution::ApplyDriverStatus(const std::vector<DriverStatusRow>& rows) {
    BeginDriverStatus();
    ApplyDriverStatusRows(rows, 0, std::chrono::steady_clock::duration::zero());
    FinishDriverStatus();
}

// Must run before the first share of rows. Every driver starts as unseen, a row clears the mark,
// and whoever still has it at the end is put offline by FinishDriverStatus.
void OrderDistribution::BeginDriverStatus() {
    FreeDriversChanged();
    *statusRun_ = {};
    for (auto& d : p_.drivers) d.isStatusUnseen = true;
}

// Applies rows from next on and returns the index of the first row not yet taken; the caller
// passes it back until it equals rows.size(). With 500 rows and a share that ends after 120, it
// returns 120 and the next call starts there. The flags and the due queue lines live in
// statusRun_, so they survive between shares.
std::size_t OrderDistribution::ApplyDriverStatusRows(const std::vector<DriverStatusRow>& rows,
                                                     std::size_t next,
                                                     std::chrono::steady_clock::duration budget) {
    // Read once: every row asks it for its driver.
    DriverIndexes& indexes = *indexes_;
    const auto until = std::chrono::steady_clock::now() + budget;
    bool& resort = statusRun_->resort;
    bool& queueChanged = statusRun_->queueChanged;
    // Drivers whose queue line is due; it goes after the sort, so that it tells the place
    // a driver has in the re-sorted queue, not the one he had before.
    std::unordered_set<int>& queueDue = statusRun_->queueDue;
    const std::size_t from = next;
    while (next < rows.size()) {
        // The clock is asked only after one row has been taken, so even a tiny budget moves
        // forward. A zero budget is tested first, since until is then already past.
        if (budget != std::chrono::steady_clock::duration::zero() && next > from &&
            std::chrono::steady_clock::now() >= until)
            break;
        const DriverStatusRow& r = rows[next++];
        DriverRecord* d = indexes.DriverByKey(r.driver);
        if (!d)
            continue;
        d->isStatusUnseen = false;
        const std::string key = std::to_string(d->UniKey);
        bool changed = false, queueLine = false;
        // A change of the free state concerns both the INFO line and the queue line. A driver the
        // database reports as free again also loses his own busy mark.
        if (r.isFree != d->isFree) {
            d->isFree = r.isFree;
            changed = queueLine = true;
            if (r.isFree)
                d->isSelfBusy = false;
            Log("DATABASE: DRIVER=" + key + " change isFree=" + (r.isFree ? "1" : "0") +
                    " OK=" + std::to_string(d->ActiveZakaz),
                1);
        }
        if (r.balance != d->ActiveBalance) {
            Log("DATABASE: DRIVER=" + key + " change balance=" + sk::FloatToStr2(r.balance), 1);
            d->ActiveBalance = r.balance;
            changed = true;
        }
        // A rating, visible or not, makes just the queue line due. The balance above sets changed
        // instead, which sends INFO as well.
        if (r.rating != d->RatingFinal) {
            Log("DATABASE: DRIVER=" + key + " change RatingFinal=" + std::to_string(r.rating), 1);
            d->RatingFinal = r.rating;
            queueLine = true;
        }
        if (r.ratingInvisible != d->RatingFinalInvisible) {
            Log("DATABASE: DRIVER=" + key + " RatingInvisible=" + std::to_string(r.ratingInvisible), 1);
            d->RatingFinalInvisible = r.ratingInvisible;
            queueLine = true;
        }
        // Has to be compared before the block below copies the new number into the cache. A moved
        // queue number may shift others too, so it leads to queue lines for everyone rather than
        // for this driver alone.
        if (r.queue != d->Queue)
            queueChanged = true;
        // One difference among these fields copies the whole group. The place names, BanReason and
        // ZakazCount are not compared themselves; they come along with the fields that are.
        if (r.zone != d->Zone || r.region != d->GeoRegion || r.isBan != d->isBan ||
            r.clientType != d->ClientType || r.queue != d->Queue || r.isOnline != d->isOnline ||
            r.vState != d->v_state || r.acceptPhoto != d->DateAcceptPhoto ||
            r.lastPhoto != d->TMP_DATE_LAST_PHOTO || r.rejectPhoto != d->DateRejectPhoto) {
            d->v_state = r.vState;
            d->NAMEZONE = r.zoneName;
            d->Zone = r.zone;
            d->GeoRegion = r.region;
            d->NameGeoRegion = r.regionName;
            d->BanReason = r.banReason;
            d->isBan = r.isBan;
            d->ZakazCount = r.zakazCount;
            d->ClientType = r.clientType;
            d->Queue = r.queue;
            d->isOnline = r.isOnline;
            d->DateAcceptPhoto = r.acceptPhoto;
            d->DateRejectPhoto = r.rejectPhoto;
            d->TMP_DATE_LAST_PHOTO = r.lastPhoto;
            changed = true;
            resort = true;
        }
        // Runs after the copies above, so it overrides the row: with isFree=1 and v_state=1 the
        // driver ends up not free. It also precedes SendDriverInfo and the checks of his order.
        if (d->v_state == 1) {
            d->isFree = false;
            Log("DATABASE: DRIVER=" + key + " change isFree=0 уволен", 1);
        }
        if (changed)
            SendDriverInfo(*d, false);
        // Keys are kept rather than pointers, since the set is used after the sort and may outlive
        // this share. Drivers without a connection have nobody to send to.
        if ((changed || queueLine) && d->Socket != 0)
            queueDue.insert(d->UniKey);
        // The database names another current order than the one the cache holds.
        const int a = r.activeZakaz;
        // The database names an order and the cache has none for him. If the cached order is his,
        // he takes it, unless it is a pre-order still waiting on its timer. If it belongs to
        // someone else or to nobody, the claim is dropped. An order the cache does not know yet
        // changes nothing.
        if (a != 0 && d->ActiveZakaz == 0) {
            if (ZakazRecord* z = Orders().Find(a)) {
                if (z->Driver == d->UniKey) {
                    if (!(z->isPredv && z->ZAKAZPLACE == proc::ZakazPlace::OnTimer)) {
                        d->ActiveZakaz = a;
                        d->OfferedZakaz = 0;
                        Log("JAVA: SET ACTIVE ORDER DRIVER=" + key + " OK=" + std::to_string(a), 1);
                        SendDriverZakazInfo(*d);
                    }
                } else {
                    Log("JAVA: REMOVE ORDER N3 DRIVER=" + key + " OK=" + std::to_string(a), 1);
                    // The database is told as well, as it is the side that still names the order;
                    // clearing the cache alone would bring the same mismatch back with the next
                    // read.
                    sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                                        .set("@Driver", d->UniKey)
                                                        .set("@Zakaz", 0));
                    d->ActiveZakaz = 0;
                    d->OfferedZakaz = 0;
                    SendDriverZakazInfo(*d);
                }
            }
        }
        // The opposite mismatch: the cache gives him an order whose record names another driver,
        // or none. He loses it and gets the list of orders again. An order just set above passes
        // this test, because its driver was checked there.
        if (d->ActiveZakaz != 0) {
            if (ZakazRecord* z = Orders().Find(d->ActiveZakaz); z && z->Driver != d->UniKey) {
                Log("JAVA: REMOVE ORDER N4 DRIVER=" + key + " OK=" + std::to_string(z->UniKey), 1);
                d->ActiveZakaz = 0;
                d->OfferedZakaz = 0;
                SendDriverZakazInfo(*d);
                SendDistributionZakazList(*d);
            }
        }
    }
    // Free states and held orders changed: whatever runs before the next share looks them
    // up again.
    DriversChanged();
    return next;
}

// Must run once after the last share. The drivers are sorted before the queue lines go out, so
// each line tells the new place, and the run's state is emptied for the next refresh.
void OrderDistribution::FinishDriverStatus() {
    for (auto& d : p_.drivers)
        if (d.isStatusUnseen)
            d.isOnline = false;
    if (statusRun_->resort)
        SortDriverList();
    // A moved queue number anywhere sends the lines to everyone; otherwise just the drivers
    // collected in queueDue get theirs.
    if (statusRun_->queueChanged)
        SendQueueLines();
    else if (!statusRun_->queueDue.empty())
        SendQueueLines(&statusRun_->queueDue);
    *statusRun_ = {};
    // Marked again although each share did so: the online flags and the order of the list may have
    // changed since, and the indexes depend on both.
    DriversChanged();
}

// Takes a copy of what the read needs from the cache: which orders have a known driver and whether
// he is connected. It must come before ReadOrders, whose ReadClosings then works from these keys
// without touching the cache.
void OrderDistribution::NoteHeldOrders(OrderRows& read) {
    read.held.clear();
    read.withPrevious = p_.properties.JShowPrevZakaz;
    for (const ZakazRecord& z : Orders())
        if (const DriverRecord* d = z.Driver != 0 ? DriverByKey(z.Driver) : nullptr)
            read.held.push_back({z.UniKey, z.Driver, d->Socket != 0});
}

void OrderDistribution::ReadOrders(db::Connection& c, OrderRows& out) {
    db::Call call("P_ZakazInfo");
    call.set("@R", proc::P_ZakazInfo::Open);
    auto rs = c.open(call);
    std::vector<int> columns;
    // Room for every row at once: a record is a kilobyte, and growing the list row by row
    // moved thousands of them into fresh pages several times over.
    out.rows.reserve(out.rows.size() + rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) out.rows.push_back(ReadOrderRow(rs, columns));
    ReadClosings(c, out);
    // Set last, so a read broken off by an exception leaves it unset. BeginOrdersSweep closes
    // orders only for a complete read; a cut one would make living orders look gone.
    out.complete = true;
}

// Reads ahead what the sweep will want for held orders that the open orders no longer include: the
// final row of each and, for a connected driver, his last closed order. If order 11 was held and
// the rows bring 10 and 12, only 11 is read here.
void OrderDistribution::ReadClosings(db::Connection& c, OrderRows& out) {
    out.closing.clear();
    out.previous.clear();
    std::unordered_set<int> returned;
    returned.reserve(out.rows.size());
    for (const ZakazRecord& r : out.rows) returned.insert(r.UniKey);
    for (const OrderRows::Held& h : out.held) {
        if (returned.count(h.order) != 0)
            continue;
        ZakazRecord row;
        // The entry is made even if no row is found. An empty entry tells RereadClosedOrder that
        // the order was looked for, so it does not read a second time.
        auto& closing = out.closing[h.order];
        if (ReadOneOrder(c, h.order, row) > 0)
            closing = std::move(row);
        // A driver who held several vanished orders has his previous order read once. Those not
        // connected are skipped, as the line would have nowhere to go.
        if (!out.withPrevious || !h.online || out.previous.count(h.driver) != 0)
            continue;
        auto& previous = out.previous[h.driver];
        if (const int key = ReadLastClosedOrder(c, h.driver); key != 0 && ReadOneOrder(c, key, row) > 0) {
            // As the single read gives it into a fresh record.
            previous.emplace();
            previous->UniKey = key;
            CopyOrderRecord(*previous, row);
        }
    }
    // Set after the last read, for the same reason as complete: without it the sweep ignores these
    // rows and reads each closed order when its turn comes.
    out.closingsRead = true;
}

// Returns the number of rows found. With none, out is left as it was; with several, the last one
// stays. Callers must therefore check the count before using out.
int OrderDistribution::ReadOneOrder(db::Connection& c, int key, ZakazRecord& out) {
    db::Call call("P_ZakazInfo");
    call.set("@R", proc::P_ZakazInfo::One).set("@UniKey", key);
    auto rs = c.open(call);
    std::vector<int> columns;
    int rows = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        out = ReadOrderRow(rs, columns);
        ++rows;
    }
    return rows;
}

// Gives the key from the first row, or 0 when the driver has no closed order.
int OrderDistribution::ReadLastClosedOrder(db::Connection& c, int driver) {
    db::Call call("P_ZakazInfo");
    call.set("@R", proc::P_ZakazInfo::LastClosed).set("@Driver", driver);
    auto rs = c.open(call);
    rs.first();
    return rs.eof() ? 0 : rs.value("UniKey").asInt32();
}

// Works in two ways. With a record given, it rereads that one order by its UniKey; without one, it
// refreshes the whole cache. The result is the number of rows read.
int OrderDistribution::GetNewZakazFromDataBase(ZakazRecord* single) {
    if (single) {
        int rows = 0;
        ZakazRecord last;
        const bool ok = sk::Sql().RunLoader("GetNewZakazFromDataBase", "SQL: ", [&](db::Connection& c) {
            rows = ReadOneOrder(c, single->UniKey, last);
        });
        // The row was read into a separate record, so a failed or empty read leaves the caller's
        // order unchanged.
        if (ok && rows > 0)
            CopyOrderRecord(*single, last);
        return ok ? rows : 0;
    }
    Log("DATABASE: begin orders update from DB", 2);
    OrderRows read;
    NoteHeldOrders(read);
    // The loader's result is not tested here because read.complete carries it: rows that did
    // arrive are applied, but an incomplete read closes nothing.
    sk::Sql().RunLoader("GetNewZakazFromDataBase", "SQL: ", [&](db::Connection& c) { ReadOrders(c, read); });
    return ApplyOrders(read);
}

int OrderDistribution::ApplyOrders(OrderRows& read) {
    ApplyOrderRows(read, 0, std::chrono::steady_clock::duration::zero());
    return FinishOrders(read);
}

// Applies rows from next on and returns where to continue, as ApplyDriverStatusRows does. The time
// is checked after a row, so each share handles at least one while rows remain. A zero budget
// means no limit.
std::size_t OrderDistribution::ApplyOrderRows(OrderRows& read, std::size_t next,
                                              std::chrono::steady_clock::duration budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    // Every changed order takes a distribution step, as the tick does.
    DriverIndexes::OfferPass pass(*indexes_);
    while (next < read.rows.size()) {
        ZakazRecord& r = read.rows[next++];
        // Such an order is neither added nor updated for now; a later row with another state will
        // be processed as usual.
        if (r.ZembaKey != 0 && r.ZembaOrderState == proc::ZembaOrderState::AcceptedElsewhere) {
            Log("ZEMBA: parse order postponed OK=" + std::to_string(r.UniKey), 2);
            // The row is still there: its order is not swept as closed.
            if (ZakazRecord* cached = Orders().Find(r.UniKey))
                cached->isSeen = true;
        } else {
            ProcessZakazChange(r);
        }
        if (budget != std::chrono::steady_clock::duration::zero() &&
            std::chrono::steady_clock::now() >= until)
            break;
    }
    return next;
}

int OrderDistribution::FinishOrders(OrderRows& read) {
    BeginOrdersSweep(read);
    SweepOrders(read, 0, std::chrono::steady_clock::duration::zero());
    return EndOrdersSweep(read);
}

// Call after all rows are applied and before SweepOrders, since a row not yet applied would leave
// its order unseen and get it closed.
void OrderDistribution::BeginOrdersSweep(OrderRows& read) {
    read.gone.clear();
    OrdersList& orders = Orders();
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        // Gone from the active orders: closed, whatever lock its last row carried. Until its
        // turn in the sweep comes, whoever looks at it sees it closed.
        if (read.complete && !it->isSeen) {
            it->ZAKAZPLACE = proc::ZakazPlace::Closed;
            it->LOCKBAS = 0;
            // Keys are collected instead of erasing here: the closing steps still need the record,
            // and the sweep may be spread over several shares while the list changes.
            read.gone.push_back(it->UniKey);
        }
        // Cleared for every order, closed or not, so that the next refresh starts from a clean
        // mark.
        it->isSeen = false;
    }
}

std::size_t OrderDistribution::SweepOrders(OrderRows& read, std::size_t next,
                                           std::chrono::steady_clock::duration budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    DriverIndexes::OfferPass pass(*indexes_);
    // The closings take the rows the read brought along for them.
    sweepReads_ = read.closingsRead ? &read : nullptr;
    // Clears sweepReads_ on every way out, an exception included. It points at the caller's read,
    // so left set it could dangle, and later closings would take old rows from it.
    struct Forget {
        const OrderRows*& reads;
        ~Forget() { reads = nullptr; }
    } forget{sweepReads_};
    while (next < read.gone.size()) {
        const int key = read.gone[next++];
        // The order may have been erased between shares, so it is looked up again by key and
        // skipped if absent.
        if (ZakazRecord* z = Orders().Find(key)) {
            // A driver's state line may have changed it since the sweep began.
            z->ZAKAZPLACE = proc::ZakazPlace::Closed;
            z->LOCKBAS = 0;
            // The cached order is passed as its own row, so the row and the order are one object
            // here. The lock cleared above matters: with LOCKBAS above zero, ApplyKnownOrder would
            // stop before the closing.
            ProcessZakazChange(*z);
            Log("ORDER: DELETE FROM CACHE OK=" + std::to_string(key), 1);
            // Comes after the processing, whose steps work on the record itself; z must not be
            // used past this point.
            Orders().Erase(key);
        }
        if (budget != std::chrono::steady_clock::duration::zero() &&
            std::chrono::steady_clock::now() >= until)
            break;
    }
    return next;
}

// A failed read without rows does not count as a pass, so the next refresh is still treated as the
// first after the start. A complete read with no orders does count.
int OrderDistribution::EndOrdersSweep(const OrderRows& read) {
    const int rows = static_cast<int>(read.rows.size());
    if (!read.complete && rows == 0)
        return 0;
    Log("DATABASE: select active orders:" + std::to_string(rows) +
            " in memory:" + std::to_string(Orders().size()),
        2);
    ++ordersPasses_;
    return rows;
}

// One row of the orders refresh (or a swept order) as the steps of its processing share it.
struct OrderDistribution::OrderChange {
    // For a swept order this is the cached record itself, so writing to one writes to the other.
    ZakazRecord& row;
    ZakazRecord* order = nullptr;    // the cached order, added when new
    DriverRecord* driver = nullptr;  // the row's driver
    DriverRecord* former = nullptr;  // the cached order's driver before the row
    // State of the cached order before the row was applied; it stays 0 for a new order.
    int oldState = 0;
    bool isNew = false;
    // Until the first whole refresh after the start, a "new" order is one the drivers held
    // before it: nothing happened to it, and nobody is told of a change.
    bool heldBeforeStart = false;
    // The server's move of a due pre-order is queued but not yet in the row.
    bool moveQueued = false;
};

// Takes one row through all its steps: find or add the order, give it to its driver, run a
// distribution step, close it or start a due pre-order, then tell those concerned. The later steps
// compare the order with oldState and former, which TakeOrderRow saved before the row overwrote
// them.
void OrderDistribution::ProcessZakazChange(ZakazRecord& row) {
    OrderChange ch{row};
    if (!TakeOrderRow(ch))
        return;
    ZakazRecord& order = *ch.order;
    // The marks are set before the steps below, so whatever asks the indexes during this order's
    // processing has them worked out afresh.
    indexes_->OrdersOfDriversChanged();
    if (ch.driver || ch.former)
        indexes_->HeldChanged();
    order.isSeen = true;
    // The mark normally holds back one refresh and is then cleared; while a pre-order's move is
    // still queued it stays. A closed order is withdrawn all the same, since that does not depend
    // on the row.
    if (order.isChangedByServer) {
        // The server changed the order itself since the last read: the row does not know
        // that yet, the next one will.
        if (!ch.moveQueued)
            order.isChangedByServer = false;
        if (order.ZAKAZPLACE == proc::ZakazPlace::Closed)
            WithdrawClosedOrder(order);
        return;
    }
    if (ch.driver)
        GiveOrderToDriver(ch);
    ProcessZakazDistribution(order);
    // Tested on the order, not the row, and after the distribution step, so a state changed on the
    // way is taken into account.
    if (order.ZAKAZPLACE == proc::ZakazPlace::Closed)
        CloseOrder(ch);
    // Due as soon as the time is reached: with PREDV at 1000 seconds, NowSecs() of 1000 already
    // starts it and 999 does not.
    if (order.ZAKAZPLACE == proc::ZakazPlace::OnTimer && order.isPredv && order.PREDV.IsSet() &&
        order.PREDV.secs <= NowSecs())
        StartDuePreOrder(ch);
    // Also catches a state set by StartDuePreOrder just above, not only one that came with the
    // row.
    if (order.ZAKAZPLACE != ch.oldState)
        TellStateChange(ch);
    if (ch.former)
        TellDriverChange(ch);
    else if (order.Driver != 0 && order.ZAKAZPLACE != proc::ZakazPlace::Closed && ch.driver &&
             !ch.heldBeforeStart)
        WithdrawZakazFromDrivers(order.UniKey, order.Driver,
                                 GetLngMessage("VOVOREZ_DRIVER_ORDER_GIVEN_TO_ANOTHER"), true, true, false,
                                 0);
}

// Fills the change with the drivers and the cached order. False means the row is locked by an
// operator and the remaining steps must not run.
bool OrderDistribution::TakeOrderRow(OrderChange& ch) {
    ZakazRecord& row = ch.row;
    ch.driver = DriverByKey(row.Driver);
    row.isSeen = true;
    ch.order = Orders().Find(row.UniKey);
    ch.isNew = ch.order == nullptr;
    if (ch.isNew) {
        ch.heldBeforeStart = ordersPasses_ == 0;
        AddNewOrder(ch);
        return true;
    }
    ch.moveQueued = p_.properties.JPredvZakaz && AwaitsServerPredvMove(*ch.order, row);
    return ApplyKnownOrder(ch);
}

// A new order starts with fresh distribution state, whatever the row's record held in those
// fields. The change then points at the record in the list, not at the row.
void OrderDistribution::AddNewOrder(OrderChange& ch) {
    ZakazRecord& order = Orders().Append(ch.row);
    order.isInCircle = order.isReservationConfirmed = order.isPreiAnswered = order.isChangedByServer =
        order.isReservationReminded = false;
    order.IterationStart = order.CircleStartTime = 0;
    order.IterationCount = order.RandomKey = 0;
    order.CircleNumber = 1;
    order.OfferedDrivers.Clear();
    ch.order = &order;
}

bool OrderDistribution::ApplyKnownOrder(OrderChange& ch) {
    ZakazRecord& order = *ch.order;
    const ZakazRecord& row = ch.row;
    order.isSeen = true;
    if (row.LOCKBAS > 0) {
        Log("DATABASE: blocked by operator OK=" + std::to_string(order.UniKey), 1);
        // The row is not applied, but its lock is: the takes and offers read the lock from
        // the cache, and a lock taken after the first read must hold them off too.
        order.LOCKBAS = row.LOCKBAS;
        // An order already closed in the cache is still withdrawn from the drivers, lock or not.
        if (order.ZAKAZPLACE == proc::ZakazPlace::Closed)
            WithdrawClosedOrder(order);
        return false;
    }
    // Both values must be saved before the copy below replaces the driver and the state;
    // TellDriverChange and TellStateChange rely on them.
    ch.former = DriverByKey(order.Driver);
    ch.oldState = order.ZAKAZPLACE;
    // The row is held back when it may be older than the cache: the server changed the order and
    // the row still says Distribution, or the move of a pre-order is queued. Copying it then would
    // undo the server's own step.
    if (!OrderRecordEquals(order, row) &&
        !(order.isChangedByServer && row.ZAKAZPLACE == proc::ZakazPlace::Distribution) && !ch.moveQueued) {
        if (&row != &order)
            CopyOrderRecord(order, row);
        if (ch.driver)
            SendDriverZakazInfo(*ch.driver);
        Log("DATABASE: ORDER UP OK=" + std::to_string(row.UniKey) + " DRIVER=" + std::to_string(row.Driver),
            1);
    }
    // Taken even when the rest of the row was held back, so the check for a due pre-order works
    // with the database's time.
    order.PREDV = row.PREDV;
    return true;
}

void OrderDistribution::WithdrawClosedOrder(ZakazRecord& order) {
    // Once per order: a closed order still seen while locked is not withdrawn again and again.
    if (order.isClosingTold)
        return;
    order.isClosingTold = true;
    WithdrawZakazFromDrivers(order.UniKey, 0, GetLngMessage("VOVOREZ_ORDER_CLOSED") + ": " + order.FullTrace,
                             true, p_.properties.JAutoMsgOrderRemove, false, 0);
}

// Asks a connected driver how long he needs to reach the client, unless a time is already known.
// orderLabel affects the log text only.
void OrderDistribution::AskTimeToClient(DriverRecord& d, const ZakazRecord& order,
                                        std::string_view orderLabel) {
    if (!p_.properties.JGetTimeToClient || order.TIMETOCLIENT != 0 || d.Socket == 0)
        return;
    const std::string address = order.StreetFrom + (order.HouseFrom.empty() ? "" : " " + order.HouseFrom);
    SendToDriver(d.Socket, AttrLine("SETT").Add("ORDER", order.UniKey).Add("ADDRESS", address).Text());
    Log("DATABASE: SETT DRIVER=" + std::to_string(d.UniKey) + std::string(orderLabel) +
            std::to_string(order.UniKey),
        1);
}

// A driver without a current order takes this one at once, unless it is closed or a reserved
// pre-order. For example, a driver with no order gets 120 as current, while one busy with 115
// keeps it and is only told of 120, and just once, when the order is new to the cache.
void OrderDistribution::GiveOrderToDriver(OrderChange& ch) {
    DriverRecord& d = *ch.driver;
    ZakazRecord& order = *ch.order;
    const bool closed = order.ZAKAZPLACE == proc::ZakazPlace::Closed;
    // A reserved pre-order waits for its time.
    const bool reserved = order.isPredv && order.ZAKAZPLACE == proc::ZakazPlace::OnTimer;
    if (d.ActiveZakaz == 0 && !closed) {
        if (reserved)
            return;
        Log("DATABASE: SET ORDER DRIVER=" + std::to_string(d.UniKey) + " OK=" + std::to_string(order.UniKey),
            1);
        d.ActiveZakaz = order.UniKey;
        d.OfferedZakaz = 0;
        d.LastRefuseTime = 0;
        // The database must learn of it too, or its ActiveZakaz would disagree with the cache at
        // the next status refresh.
        SendCommand(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                        .set("@Driver", d.UniKey)
                        .set("@Zakaz", order.UniKey));
        SendDriverZakazInfo(d);
    } else if (ch.isNew && !ch.heldBeforeStart) {
        p_.messages.SendDriverMessage(
            d.UniKey, GetLngMessage("VOVOREZ_DRIVER_ORDER_ADD") + ": " + order.FullTrace, false, false, "");
        AskTimeToClient(d, order, " ORDER=");
    }
}

void OrderDistribution::CloseOrder(OrderChange& ch) {
    ZakazRecord& order = *ch.order;
    // With no known driver there is nobody to free, so what remains is withdrawing the order from
    // those it was offered to.
    if (!ch.driver) {
        WithdrawClosedOrder(order);
        return;
    }
    DriverRecord& d = *ch.driver;
    // Kept before the reread, which may bring a new value; the comparison below needs the old one.
    const int refusal = order.OTKAZCLIENTA;
    RereadClosedOrder(order);
    d.OfferedZakaz = 0;
    d.LastRefuseTime = 0;
    // Only a driver whose current order this was becomes free. If he is busy with another, closing
    // this one leaves that order and his state alone.
    if (d.ActiveZakaz == order.UniKey) {
        d.ActiveZakaz = 0;
        d.isFree = true;
        FreeDriversChanged();
        SendCommand(
            DriversActions(proc::P_Drivers_Actions::CurrentOrder).set("@Driver", d.UniKey).set("@Zakaz", 0));
    }
    SendDriverZakazInfo(d);
    SendPreviousOrder(d);
    // Queued when the reread brought a different OTKAZCLIENTA or when the driver is not connected
    // and so could not get the lines sent above.
    if (order.OTKAZCLIENTA != refusal || d.Socket == 0)
        p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_ORDER_CLOSED") + ": " + order.FullTrace, 0,
                                       d.UniKey, true, false, "");
}

// Brings the final data of a closed order, from the rows read ahead if the sweep has them,
// otherwise by a read of its own. An entry without a row leaves the order as it is.
void OrderDistribution::RereadClosedOrder(ZakazRecord& order) {
    if (sweepReads_)
        if (auto it = sweepReads_->closing.find(order.UniKey); it != sweepReads_->closing.end()) {
            if (it->second)
                CopyOrderRecord(order, *it->second);
            return;
        }
    // Closed while it had no driver when the read began, or closed by a row: read here.
    GetNewZakazFromDataBase(&order);
}

void OrderDistribution::SendPreviousOrder(DriverRecord& d) {
    // The same conditions under which ReadClosings looked for the previous order. An empty entry
    // means he has none and nothing is sent; without an entry, as for a driver who connected after
    // the read, the ordinary path below is taken.
    if (sweepReads_ && p_.properties.JShowPrevZakaz && d.Socket != 0)
        if (auto it = sweepReads_->previous.find(d.UniKey); it != sweepReads_->previous.end()) {
            if (it->second)
                SendDriverPrevZakazLine(d, *it->second);
            return;
        }
    SendDriverPrevZakazInfo(d);
}

// A due pre-order with a driver is a reservation to be reminded of and confirmed. One without a
// driver goes into distribution, if the server is set to do that.
void OrderDistribution::StartDuePreOrder(OrderChange& ch) {
    ZakazRecord& order = *ch.order;
    if (order.Driver != 0) {
        HoldReservation(ch);
        return;
    }
    if (!p_.properties.JPredvZakaz)
        return;
    Log("DATABASE: ORDER PREDV STATE=14 OK=" + std::to_string(order.UniKey) + " " +
            FormatOrderDate(order.PREDV, true) + "-" + FormatOrderDate(order.PREDV_DATETIME, true) +
            " TIMER=" + std::to_string(order.PREDV_MIN),
        1);
    SendCommand(DriversActions(proc::P_Drivers_Actions::SetOrderState)
                    .set("@ZakazPlace", proc::ZakazPlace::Distribution)
                    .set("@Zakaz", order.UniKey));
    // The cache moves at once, while the database follows by the command above. The mark set next
    // keeps an older row, read before the command took effect, from undoing the move.
    order.ZAKAZPLACE = proc::ZakazPlace::Distribution;
    order.isChangedByServer = true;
}

// Runs again at each refresh while the reservation is due. The first run reminds the driver; later
// ones wait for his confirmation if the rate asks for it, and release the order when it does not
// come.
void OrderDistribution::HoldReservation(OrderChange& ch) {
    ZakazRecord& order = *ch.order;
    DriverRecord* d = ch.driver;
    const RateRecord* rate = Rules().FindRate(order.Rate);
    const bool asksConfirmation = rate && rate->isPredvWaitConfirm;
    const bool online = d && d->Socket != 0;
    if (!order.isReservationReminded) {
        if (online) {
            const std::string when = order.PREDV_DATETIME.IsSet()
                                         ? FormatOrderDate(order.PREDV_DATETIME)
                                         : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR");
            p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_DRIVER_RESERVATION") + " " +
                                               order.StreetFrom + " " + GetLngMessage("VOVOREZ_START") + " " +
                                               when,
                                           0, order.Driver, true, false, "");
            if (asksConfirmation)
                p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_DRIVER_RESERVATION_CONFIRM"), 0,
                                               order.Driver, true, false, "");
        }
        // Set even if the driver was not connected and heard nothing, so the waiting for a
        // confirmation starts with the next run either way.
        order.isReservationReminded = true;
    } else if (!order.isReservationConfirmed && asksConfirmation &&
               NowSecs() > order.PREDV.secs + rate->PredvWaitConfirm) {
        // Not confirmed in time: the driver loses it.
        if (d && d->ActiveZakaz == order.UniKey)
            d->ActiveZakaz = 0;
        // With PREDV at 1000 and PredvWaitConfirm of 120 seconds, the reservation still holds at
        // 1120 and lapses at 1121. The driver's key goes into the command before it is cleared
        // below.
        SendCommand(DriversActions(proc::P_Drivers_Actions::ReservationLapsed)
                        .set("@Zakaz", order.UniKey)
                        .set("@Driver", order.Driver));
        // Back in ProcessZakazChange, the cleared driver makes TellDriverChange inform the former
        // one. His current order is already reset, so he gets the message and nothing more.
        order.Driver = 0;
        order.ZAKAZPLACE = proc::ZakazPlace::None;
    }
    // A driver whose reservation was just released is asked nothing more.
    if (!order.isPreiAnswered && order.Driver != 0 && online && asksConfirmation)
        SendToDriver(d->Socket,
                     AttrLine("PREI").Add("KEY", order.UniKey).Add("TIMER", rate->PredvWaitConfirm).Text());
}

void OrderDistribution::TellStateChange(OrderChange& ch) {
    const ZakazRecord& order = *ch.order;
    // For the same driver before and after the row. When the driver changed, TellDriverChange does
    // the telling.
    if (ch.driver && ch.former && ch.former->UniKey == order.Driver)
        SendDriverZakazInfo(*ch.driver);
    auto searched = [](int state) {
        return state == proc::ZakazPlace::Distribution || state == proc::ZakazPlace::Search;
    };
    // Taken out of the search while nobody held it.
    if (!ch.driver && !ch.former && searched(ch.oldState) && !searched(order.ZAKAZPLACE))
        WithdrawZakazFromDrivers(order.UniKey, 0, GetLngMessage("VOVOREZ_DRIVER_ORDER_REMOVED"), false,
                                 p_.properties.JAutoMsgOrderRemoved, false, 0);
}

void OrderDistribution::TellDriverChange(OrderChange& ch) {
    const ZakazRecord& order = *ch.order;
    // Told from the order as it stands now, not from the row, so a reservation released a moment
    // ago counts as a removal. The same driver as before needs nothing.
    if (order.Driver == 0)
        TellDriverRemoved(ch);
    else if (order.Driver != ch.former->UniKey)
        TellDriverReplaced(ch);
}

void OrderDistribution::TellDriverRemoved(OrderChange& ch) {
    const ZakazRecord& order = *ch.order;
    DriverRecord& former = *ch.former;
    p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_ORDER_REMOVED") + ": " + order.FullTrace, 0,
                                   former.UniKey, true, false, "");
    // He may hold the order without it being his current one; then the message is enough and his
    // current order stays.
    if (former.ActiveZakaz != order.UniKey)
        return;
    Log("DATABASE: REMOVE OREDER N1 DRIVER=" + std::to_string(former.UniKey) +
            " OK=" + std::to_string(order.UniKey),
        1);
    former.ActiveZakaz = former.OfferedZakaz = 0;
    former.LastRefuseTime = 0;
    SendDriverZakazInfo(former);
    // With no current order he can be offered others again, so he gets the list afresh.
    SendDistributionZakazList(former);
}

void OrderDistribution::TellDriverReplaced(OrderChange& ch) {
    ZakazRecord& order = *ch.order;
    DriverRecord& former = *ch.former;
    const std::string okText = " OK=" + std::to_string(order.UniKey);
    // The new driver may be unknown to the cache. His part is then skipped, while the withdrawal
    // and the release of the former driver still happen.
    if (DriverRecord* d = ch.driver) {
        // The circle and the confirmation belonged to the former driver; kept, they would count as
        // the new one's answers.
        order.isInCircle = order.isReservationConfirmed = order.isPreiAnswered = false;
        order.IterationStart = 0;
        // GiveOrderToDriver has already run for this row, so a driver who took the order there has
        // a current order by now and usually gets the message and the question about his time
        // instead.
        if (d->ActiveZakaz == 0) {
            d->ActiveZakaz = order.UniKey;
            SendDriverZakazInfo(*d);
            Log("DATABASE: CHANGE ORDER DRIVER=" + std::to_string(d->UniKey) + okText, 1);
        } else {
            p_.messages.QueueDriverMessage(
                GetLngMessage("VOVOREZ_DRIVER_ORDER_APPOINTED") + ": " + order.StreetFrom, 0, d->UniKey, true,
                false, "");
            AskTimeToClient(*d, order, " OK=");
        }
    }
    WithdrawZakazFromDrivers(order.UniKey, order.Driver,
                             GetLngMessage("VOVOREZ_DRIVER_ORDER_GIVEN_TO_ANOTHER") + ": " + order.StreetFrom,
                             true, true, false, 0);
    // The former driver is released only if this was still his current order; one he has taken
    // since stays his.
    if (former.ActiveZakaz == order.UniKey) {
        Log("DATABASE: REMOVE ORDER N0 DRIVER=" + std::to_string(former.UniKey) + okText, 1);
        former.ActiveZakaz = former.OfferedZakaz = 0;
        former.LastRefuseTime = 0;
        SendDriverZakazInfo(former);
    }
}

// The reading callback fills a list of its own and captures nothing of this object; the table in
// use is replaced in one swap by the second callback. OrderState therefore finds either the old
// table or the new one, not a half-filled mix.
ReloadStep OrderDistribution::GetZakazPlaceFromDatabaseStep() {
    Log("DATABASE: orders states update progress...", 2);
    return MakeReloadStep<std::vector<ZakazPlaceRecord>>(
        "GetZakazPlaceFromDatabase", "SQL: ",
        [](db::Connection& c, std::vector<ZakazPlaceRecord>& places) {
            // The left join keeps states that have no web state; their WebStateName is then NULL.
            auto rs = c.query(
                "SELECT ZP.*, WS.WebStateName FROM ZAKAZ_PLACE ZP LEFT JOIN WebState WS ON WS.UniKey = "
                "ZP.OrderWEBState");
            for (rs.first(); !rs.eof(); rs.next()) {
                if (rs.value("ZPLACE").isNull())
                    continue;  // a state without a code cannot be looked up
                ZakazPlaceRecord r;
                r.ZPLACE = rs.value("ZPLACE").asInt32();
                r.PLACE_NAME = rs.value("PLACE_NAME").asText();
                // NULL counts as yes for the price and, below, for the taximeter: a state that
                // says nothing about them leaves both enabled.
                r.ShowPrice = rs.value("ShowPrice").isNull() ? true : rs.value("ShowPrice").asBool();
                r.TimerType = rs.value("TimerType").asInt32();
                r.isTaximeterEnabled =
                    rs.value("isTaximeterEnabled").isNull() ? true : rs.value("isTaximeterEnabled").asBool();
                r.isGetGPSAddressFrom = rs.value("isGetGPSAddressFrom").asBool();
                r.isOfflineEnabled = rs.value("isOfflineEnabled").asBool();
                r.PredvInterval = rs.value("PredvInterval").asInt32();
                r.OrderWEBState = rs.value("OrderWEBState").asInt32();
                r.WebStateName = rs.value("WebStateName").asText();
                places.push_back(std::move(r));
            }
        },
        [this](std::vector<ZakazPlaceRecord>& places) { places_.swap(places); });
}

// Runs the same step right away, so both ways of loading the states share one query and one set of
// rules.
bool OrderDistribution::GetZakazPlaceFromDatabase() {
    return RunReloadStep(GetZakazPlaceFromDatabaseStep());
}

}  // namespace mobgate
