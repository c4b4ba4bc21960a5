// The distribution: the one-second tick that steps every order under distribution through
// its circles, the offer of an order to the drivers that pass the filters, the free-order
// display and the withdrawal of an order from the drivers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "database/procedures/codes/P_DriverOrderAssign.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A driver without a position ranks after every driver with one, however far.
constexpr double kNoPositionRank = 1e12;

std::mt19937& Random() {
    static std::mt19937 gen(static_cast<unsigned>(std::clock()) | static_cast<unsigned>(std::time(nullptr)));
    return gen;
}

}  // namespace

bool OrderDistribution::IsZakazFreeForDistribution(int orderKey) {
    const ZakazRecord* z = Orders().Find(orderKey);
    if (!z || z->Driver != 0)
        return false;
    return !indexes_->AnyDriverHolds(orderKey);
}

void OrderDistribution::ProcessTaskZakazQueue() {
    Log("ProcessTaskZakazQueue begin", 2);
    DriverIndexes::OfferPass pass(*indexes_);
    // Only an order under distribution that no operator holds takes a step; they go in the
    // random order their keys of the last tick give. The cache holds every active order of
    // the office (thousands after an outage), so it is neither stepped nor sorted whole on
    // every tick: that held the drivers' answers for tens of milliseconds a second.
    // The cache stays in the orders' own order: only orders added out of it are put back.
    OrdersList& orders = Orders();
    std::vector<ZakazRecord*> due;
    bool sorted = true;
    const ZakazRecord* previous = nullptr;
    for (ZakazRecord& z : orders) {
        if (z.ZAKAZPLACE == proc::ZakazPlace::Distribution && z.LOCKBAS <= 0)
            due.push_back(&z);
        if (previous && z.UniKey < previous->UniKey)
            sorted = false;
        previous = &z;
    }
    if (!sorted)
        orders.sort([](const ZakazRecord& a, const ZakazRecord& b) { return a.UniKey < b.UniKey; });
    std::stable_sort(due.begin(), due.end(),
                     [](const ZakazRecord* a, const ZakazRecord* b) { return a->RandomKey < b->RandomKey; });
    for (ZakazRecord* z : due) {
        z->RandomKey = static_cast<int>(Random()() % 1000);
        ProcessZakazDistribution(*z);
    }
    Log("ProcessTaskZakazQueue end", 2);
}

void OrderDistribution::ProcessZakazDistribution(ZakazRecord& z) {
    // An order an operator has open is neither offered nor moved on until he lets it go.
    if (z.ZAKAZPLACE != proc::ZakazPlace::Distribution || z.LOCKBAS > 0)
        return;
    const ServerProperties& p = p_.properties;
    const std::int64_t now = NowSecs();
    const ZakazDistributionRecord* found = Rules().GetZakazDistribution(z.CircleNumber, z.ZAKAZ_TYPE);
    const ZakazDistributionRecord R = found ? *found : Rules().DefaultCircle();
    const bool freeFund = Rules().IsZakazInFreeFund(z.ZAKAZ_TYPE, z.CircleNumber);
    bool circleOver = false;
    const std::string key = std::to_string(z.UniKey);
    const std::string timeUp = GetLngMessage("VOVOREZ_DRIVER_ORDER_TIME_IS_UP") + ": " + z.StreetFrom;
    auto withdraw = [&](const std::string& message, bool flag, bool fund) REQUIRES_STATE_LOCK {
        WithdrawZakazFromDrivers(z.UniKey, 0, message, false, flag, fund, 4);
    };

    if (z.Driver == 0 && R.JSendToGPSNear && R.JGPSAvailable && (z.LatFrom == 0 || z.LonFrom == 0)) {
        circleOver = true;
        Log("JAVA: OK=" + key + " no coord > NEW CIRCLE=" + std::to_string(z.CircleNumber), 0);
    } else if (z.Driver == 0 && !z.isInCircle) {
        z.IterationStart = now;
        z.isInCircle = true;
        z.IterationCount = 1;
        z.CircleStartTime = now;
        Log("JAVA: OK=" + key + " NEW CIRCLE=" + std::to_string(z.CircleNumber) +
                " ORDER ZONE=" + std::to_string(z.ZoneFrom),
            0);
        if (R.JShowAsFree)
            SendNewZakazAsFree(z.UniKey);
        const int n = SendNewZakazNotify(z.UniKey);
        if (n == 0 && R.JExitEmpty) {
            circleOver = true;
            withdraw(GetLngMessage("VOVOREZ_DRIVER_ORDER_DISTRIBUTION") + ": " + key,
                     p.JAutoMsgToDistribution, freeFund);
        }
    } else if (z.isInCircle && z.Driver == 0 && z.CircleStartTime > 0 &&
               z.CircleStartTime + R.JNewWaitTime <= now) {
        circleOver = true;
        if (p.JClientMainWindow == NewOrderNotice::DialogAndFreeList)
            withdraw(timeUp, p.JAutoMsgTimeOut, freeFund);
    } else if (z.isInCircle && z.Driver == 0 && z.IterationStart + R.JNewTime <= now) {
        if (z.IterationCount < R.JNewRepeat || z.CircleStartTime - R.JNewTime + R.JNewWaitTime >= now) {
            z.IterationStart = now;
            ++z.IterationCount;
            if (p.JClientMainWindow == NewOrderNotice::DialogAndFreeList && R.JNewDriverCount > 0)
                withdraw(timeUp, p.JAutoMsgTimeOut, R.JShowAsFree);
            if (R.JNewDriverCount > 0) {
                const int n = SendNewZakazNotify(z.UniKey);
                if (n == 0 && z.UniKey != 0 && IsZakazFreeForDistribution(z.UniKey) && R.JExitEmpty)
                    circleOver = true;
            }
        } else {
            if (R.JExitEmpty)
                circleOver = true;
            // Without JExitEmpty the order waits here for the circle's end and is taken back
            // again on every tick, so that a free driver who came online since hears it too.
            // Nobody holds it after the first time: the repeats are REJE lines alone, without
            // messages or journal entries.
            if (p.JClientMainWindow == NewOrderNotice::DialogAndFreeList &&
                (R.JNewDriverCount > 0 || circleOver))
                withdraw(timeUp, p.JAutoMsgTimeOut, R.JExitEmpty ? freeFund : R.JShowAsFree);
        }
    }

    if (z.Driver == 0 && z.isInCircle && z.UniKey != 0 && IsZakazFreeForDistribution(z.UniKey) &&
        z.CircleStartTime - R.JNewTime + R.JNewWaitTime >= now)
        z.IterationStart = 0;

    if (!circleOver)
        return;
    if (Rules().isNextZakazDistributionExists(z.CircleNumber, z.ZAKAZ_TYPE)) {
        z.IterationStart = now;
        z.IterationCount = 1;
        z.CircleStartTime = now;
        ++z.CircleNumber;
        z.isInCircle = false;
        Log("JAVA: OK=" + key + " wait time end > NEW CIRCLE=" + std::to_string(z.CircleNumber), 0);
        return;
    }
    const int oldState = z.ZAKAZPLACE;
    bool publish = false;
    const int k = Rules().GetNewZakazPlace_ZakazDistribution(z.CircleNumber, z.ZAKAZ_TYPE, publish);
    z.ZAKAZPLACE = k == -1 ? proc::ZakazPlace::Search : k;
    if (!z.isOwn && k == proc::ZakazPlace::OtherService)
        z.ZAKAZPLACE = proc::ZakazPlace::Search;
    z.CircleNumber = 1;
    if (publish && !z.isPublished) {
        z.isPublished = true;
        p_.exchange->Publish(z);
    }
    if (z.ZAKAZPLACE != oldState) {
        sk::Sql().SendCommandToDataBase(db::Call("P_Order_Change_OrderPlace")
                                            .set("@R", proc::P_Order_Change_OrderPlace::DistributionEnded)
                                            .set("@OrderPlace", z.ZAKAZPLACE)
                                            .set("@Orderkey", z.UniKey));
        z.OfferedDrivers.Clear();
        z.isInCircle = false;
        z.isChangedByServer = true;
        withdraw(timeUp, p.JAutoMsgTimeOut, true);
        SendNewZakazAsFree(z.UniKey);
    } else {
        // Still in distribution: it starts again from the first circle on the next tick
        // rather than ending its circle again on every tick.
        z.isInCircle = false;
    }
}

// One order's offer as the tick makes it: what every driver is weighed against.
struct OrderDistribution::Offer {
    ZakazRecord& z;
    const ZakazDistributionRecord& R;
    const RateRecord* rate;
    std::int64_t now;
    db::DateTime nowTime;
    // Only the drivers of the pickup zone or region can pass.
    bool onePlace;
};

// A driver who passed every check, with his distance to the order and the point it is
// counted from (where his current order ends, when he has one).
struct OrderDistribution::OfferCandidate {
    DriverRecord* d;
    double sort;
    double lat, lon;
};

int OrderDistribution::SendNewZakazNotify(int orderKey) {
    ZakazRecord* z = Orders().Find(orderKey);
    if (!z)
        return 0;
    const ServerProperties& p = p_.properties;
    const ZakazDistributionRecord* R = Rules().GetZakazDistribution(z->CircleNumber, z->ZAKAZ_TYPE);
    if (!R) {
        Log("DATABASE: SendNewZakazNotify: warning distribution doesn't exist " +
                std::to_string(z->ZAKAZ_TYPE) + " OK=" + std::to_string(z->CircleNumber),
            0);
        return 0;
    }
    if (R->JWhereDriver == WhereDriver::Nobody ||
        (z->ZoneFrom == 0 && p.JNewZakazSend == NoZoneOrder::ToNobody) || R->JNewDriverCount == 0)
        return 0;
    // A circle that also reaches the neighbour zones walks them all.
    const Offer offer{
        *z,
        *R,
        z->isTaximeter ? Rules().FindRate(z->Rate) : nullptr,
        NowSecs(),
        dorvik::db::Now(),
        z->ZoneFrom != 0 && ((R->JWhereDriver == WhereDriver::SameZone && !R->JSendToZoneNear) ||
                             R->JWhereDriver == WhereDriver::SameGeoRegion)};
    std::vector<OfferCandidate> candidates = OfferCandidates(offer);
    if (candidates.empty() || !RankOfferCandidates(offer, candidates))
        return 0;
    return OfferToCandidates(offer, candidates);
}

const std::vector<DriverRecord*>& OrderDistribution::DriversToWeigh(const Offer& o, bool tags,
                                                                    std::vector<DriverRecord*>& all) {
    DriverIndexes& indexes = *indexes_;
    const int place = o.R.JWhereDriver == WhereDriver::SameGeoRegion ? o.z.GeoRegion : o.z.ZoneFrom;
    // The rejected-drivers trace names every driver, so it walks them all.
    if (!tags && indexes.InOfferPass()) {
        // A thousand orders in one zone are each offered every second: the drivers who
        // cannot take any order are left out once per tick, not once per order.
        return indexes.OfferableDrivers(o.R.JWhereDriver == WhereDriver::SameGeoRegion, place, !o.onePlace);
    }
    if (!tags && o.onePlace)
        return indexes.ConnectedDriversAt(o.R.JWhereDriver == WhereDriver::SameGeoRegion, place);
    all.reserve(p_.drivers.size());
    for (auto& d : p_.drivers) all.push_back(&d);
    return all;
}

std::vector<OrderDistribution::OfferCandidate> OrderDistribution::OfferCandidates(const Offer& o) {
    const bool tags = sk::AdvancedLog() > 1;
    std::string rejected;
    std::vector<OfferCandidate> candidates;
    std::vector<DriverRecord*> all;
    for (DriverRecord* dp : DriversToWeigh(o, tags, all)) {
        OfferCandidate c{dp, 0, dp->Position.Lat, dp->Position.Lon};
        const char* refusal = OfferRefusal(o, c);
        if (!refusal)
            candidates.push_back(c);
        else if (tags && *refusal)
            rejected += std::to_string(dp->UniKey) + refusal;
    }
    if (tags && !rejected.empty())
        Log("JAVA: REJECTED DRIVERS OK=" + std::to_string(o.z.UniKey) + " RET={" + rejected + "}", 2);
    return candidates;
}

const char* OrderDistribution::OfferRefusal(const Offer& o, OfferCandidate& c) {
    const OrderRules& rules = Rules();
    const ServerProperties& p = p_.properties;
    const ZakazRecord& z = o.z;
    const ZakazDistributionRecord& R = o.R;
    DriverRecord& d = *c.d;
    // The empty refusal is told in no trace.
    if (d.Socket == 0)
        return "";
    if (d.isBan)
        return ":BAN;";
    if (d.v_date_end_valid && o.nowTime > d.v_date_end)
        return ":v_date_end;";
    if (d.Car == 0)
        return ":noCar;";
    const int n = d.ActiveZakaz != 0 ? indexes_->CountDriverActiveZakaz(d) : 0;
    if (n == 0 && !d.isFree)
        return ":isFree;";
    bool multiple = true;
    if (d.ActiveZakaz != 0) {
        const ZakazTypeRecord* t = rules.FindZakazType(d.CarType);
        if (!t)
            return ":noCarType;";
        multiple = t->JShowNewOrderMultiple;
        if (t->LimitOrders <= n)
            return ":LimitOrders;";
        if (const ZakazRecord* on = Orders().Find(d.ActiveZakaz)) {
            if (on->LatTo != 0)
                c.lat = on->LatTo;
            if (on->LonTo != 0)
                c.lon = on->LonTo;
        }
    }
    if (d.isJLockGeoRegion && d.JLockGeoRegion != z.GeoRegion)
        return ":isJLockGeoRegion;";
    if (p.JClientMainWindow == NewOrderNotice::DialogAndFreeList) {
        if (n > 0 && !multiple)
            return "";
        if (d.LastRefuseTime != 0 && p.JWaitNewSend > 0 &&
            std::llabs(o.now - d.LastRefuseTime) < p.JWaitNewSend)
            return ":JWaitNewSend;";
    }
    if (!StandsWhereOfferReaches(o, d))
        return ":isOk;";
    if (!R.JRepeateNotify && z.OfferedDrivers.Contains(d.UniKey))
        return ":isNotifyExists;";
    if (o.rate && o.rate->isCheckGPSExists && (d.ClientType != 5 || d.Position.Lat == 0))
        return ":isCheckTaximeter;";
    if (CheckDriverPhotoAccept(d) != PhotoCheck::Passed)
        return ":CheckDriverPhotoAccept;";
    if (d.OfferedZakaz != 0 && p.JClientMainWindow != NewOrderNotice::FreeListOnly)
        return ":ZakazUniKeyNew;";
    const bool b1 = d.CarType == z.ZAKAZ_TYPE || R.JCheckZakazType;
    const bool b2 = R.JSendToZTAnalog && rules.IsCarTypeAnalog(z.ZAKAZ_TYPE, d.CarType);
    const bool b3 = R.JSendToZTAnalogAdd && p_.lists.IsCarTypeAnalogAdd(R.UniKey, d.CarType);
    if (!b1 && !b2 && !b3)
        return ":b1||b2||b3;";
    if (!rules.IsCarMeetsRequirements(z.UniKey, d.Car))
        return ":requirements;";
    if (!CheckDriverBalance(d) && !(d.ControlBalanceClearing && z.isClearing))
        return ":CheckDriverBalance;";
    return nullptr;
}

bool OrderDistribution::StandsWhereOfferReaches(const Offer& o, const DriverRecord& d) const {
    if (o.z.ZoneFrom == 0)
        return true;
    switch (o.R.JWhereDriver) {
        case WhereDriver::Any:
            return true;
        case WhereDriver::SameZone:
            return d.Zone == o.z.ZoneFrom || (o.R.JSendToZoneNear && p_.geo.IsNearZone(o.z.ZoneFrom, d.Zone));
        case WhereDriver::SameGeoRegion:
            return d.GeoRegion == o.z.GeoRegion;
        default:
            return false;
    }
}

bool OrderDistribution::RankOfferCandidates(const Offer& o, std::vector<OfferCandidate>& candidates) const {
    const ZakazRecord& z = o.z;
    if (!o.R.JSendToGPSNear || z.LatFrom == 0)
        return true;
    for (auto& c : candidates) {
        const DriverRecord& d = *c.d;
        if (d.Position.Lat == 0) {
            c.sort = kNoPositionRank + GetDriverSortValue(d, p_.properties.JDistribution);
        } else if (c.lat == d.Position.Lat) {
            c.sort = std::trunc(sk::GeoDistance(d.Position.Lat, d.Position.Lon, z.LatFrom, z.LonFrom));
        } else {
            c.sort = std::trunc(std::trunc(sk::GeoDistance(d.Position.Lat, d.Position.Lon, c.lat, c.lon)) +
                                sk::GeoDistance(c.lat, c.lon, z.LatFrom, z.LonFrom));
        }
    }
    if (o.R.RadiusGPS != 0) {
        std::erase_if(candidates, [&](const OfferCandidate& c) { return c.sort > o.R.RadiusGPS; });
        return !candidates.empty();
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const OfferCandidate& a, const OfferCandidate& b) { return a.sort < b.sort; });
    return true;
}

int OrderDistribution::OfferToCandidates(const Offer& o, std::vector<OfferCandidate>& candidates) {
    const ServerProperties& p = p_.properties;
    ZakazRecord& z = o.z;
    const bool byRating =
        p.JDistribution == DriverSort::Rating || p.JDistribution == DriverSort::RatingThenQueue;
    int count = 0;
    bool limitReached = false;
    int lastRating = 0;
    std::string newz;
    for (auto& c : candidates) {
        DriverRecord& d = *c.d;
        if (d.RatingFinal != lastRating && byRating && limitReached)
            break;
        indexes_->SetDriverOrders(d, z.UniKey, d.ActiveZakaz);
        z.OfferedDrivers.Add(d.UniKey);
        if (o.R.isDriverAutoAssign) {
            AutoAssignOrder(d, z);
            return 1;
        }
        if (p.JClientMainWindow == NewOrderNotice::FreeListOnly) {
            SendToDriver(d.Socket, FormatSndpMessage(z));
            Log("JAVA: SNDP DRIVER=" + std::to_string(d.UniKey) + " OK=" + std::to_string(z.UniKey), 1);
        } else {
            if (newz.empty())
                newz = FormatNewZakazMessage(o.R.JNewTime, z);
            SendToDriver(d.Socket, newz);
            Log("JAVA: NEWZ DRIVER=" + std::to_string(d.UniKey) + " OK=" + std::to_string(z.UniKey), 1);
        }
        d.isOfferAcknowledged = false;
        ++count;
        if (count >= o.R.JNewDriverCount) {
            // Drivers of the same rating as the last one counted are offered it too.
            if (!byRating || !o.R.AddEqualRatingDrivers)
                break;
            limitReached = true;
            lastRating = d.RatingFinal;
        }
    }
    return count;
}

void OrderDistribution::AutoAssignOrder(DriverRecord& d, ZakazRecord& z) {
    sk::Sql().SendCommandToDataBase(db::Call("P_DriverOrderAssign")
                                        .set("@R", proc::P_DriverOrderAssign::Assign)
                                        .set("@Driver", d.UniKey)
                                        .set("@Order", z.UniKey));
    indexes_->SetDriverOrders(d, d.OfferedZakaz, z.UniKey);
    indexes_->OrdersOfDriversChanged();
    z.Driver = d.UniKey;
    z.isChangedByServer = true;
    Log("JAVA: ORDER AUTO ASSIGN DRIVER=" + std::to_string(d.UniKey) + " OK=" + std::to_string(z.UniKey) +
            " {ZONE DRIVER KEY=" + std::to_string(d.Zone) + " ORDER KEY=" + std::to_string(z.ZoneFrom) +
            "} CIRCLE=" + std::to_string(z.CircleNumber),
        1);
    if (p_.properties.JAutoMsgAutoAssign)
        p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_DRIVER_ORDER_AUTO_ASSIGN") + ": " + z.FullTrace,
                                       0, d.UniKey, false, false, "");
}

int OrderDistribution::SendNewZakazAsFree(int orderKey) {
    // Read once: the loops below ask it for every driver or order.
    const OrderRules& rules = Rules();
    if (orderKey == 0)
        return 0;
    const ZakazRecord* z = Orders().Find(orderKey);
    if (!z)
        return 0;
    const ServerProperties& p = p_.properties;
    const RateRecord* rate = z->isTaximeter ? rules.FindRate(z->Rate) : nullptr;
    const ZakazDistributionRecord* found = rules.GetZakazDistribution(z->CircleNumber, z->ZAKAZ_TYPE);
    const ZakazDistributionRecord& R = found ? *found : rules.DefaultCircle();
    Log("JAVA: SNDP OK=" + std::to_string(orderKey), 1);
    std::string line;
    int count = 0;
    for (auto& d : p_.drivers) {
        if (d.Socket == 0)
            continue;
        if (!CheckDriverCanGetZakaz(d, false) && !(d.ControlBalanceClearing && z->isClearing))
            continue;
        if (d.ActiveZakaz != 0 || d.OfferedZakaz != 0)
            continue;
        if (rate && rate->isCheckGPSExists && (d.ClientType != 5 || d.Position.Lat == 0))
            continue;
        bool shown = false;
        switch (p.JFreeZakaz) {
            case FreeOrders::Nobody:
                shown = z->ZoneFrom == 0;
                break;
            case FreeOrders::AllFree:
                shown = true;
                break;
            case FreeOrders::InZone:
                shown = d.Zone == z->ZoneFrom;
                break;
            case FreeOrders::InGeoRegion:
                shown = d.GeoRegion == z->GeoRegion;
                break;
            default:
                shown = false;
        }
        if (!shown)
            continue;
        if (!rules.IsCarMeetsRequirements(z->UniKey, d.Car))
            continue;
        const bool type = d.CarType == z->ZAKAZ_TYPE ||
                          (z->ZAKAZPLACE == proc::ZakazPlace::Distribution && R.JSendToZTAnalogAdd &&
                           p_.lists.IsCarTypeAnalogAdd(R.UniKey, d.CarType)) ||
                          (R.JShowFreeZakazTC && rules.IsCarTypeAnalog(z->ZAKAZ_TYPE, d.CarType));
        if (!type)
            continue;
        if (line.empty())
            line = FormatSndpMessage(*z);
        SendToDriver(d.Socket, line);
        ++count;
    }
    return count;
}

void OrderDistribution::WithdrawZakazFromDrivers(int orderKey, int exceptDriver, const std::string& message,
                                                 bool queueMessage, bool messageFlag, bool freeFund,
                                                 int kind) {
    // Read once: the loops below ask them for every driver or order.
    const OrderRules& rules = Rules();
    DriverIndexes& indexes = *indexes_;
    if (orderKey == 0)
        return;
    const ServerProperties& p = p_.properties;
    AttrLine reje("REJE");
    reje.Add("ORDER", orderKey);
    if (freeFund)
        reje.Add("isFOND", "1");
    // Every free driver with a connection is told with one line for them all: a driver who
    // has not yet been sent the same withdrawal does not get it queued twice, so a fleet
    // that reads slower than a thousand orders are withdrawn cannot make the queues grow.
    auto told = exceptDriver == 0 ? indexes.FreeConnectedDrivers() : nullptr;
    if (!told) {
        auto some = std::make_shared<std::vector<sk::ConnId>>();
        for (const auto& d : p_.drivers)
            if (d.isFree && d.Socket != 0 && d.UniKey != exceptDriver)
                some->push_back(d.Socket);
        told = std::move(some);
    }
    if (!told->empty()) {
        SocketLine line;
        line.shared = std::make_shared<const std::string>(reje.Text() + "\r\n");
        line.onceKey =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(orderKey)) << 1) | (freeFund ? 1u : 0u);
        line.to = told;
        p_.port.OutLines.push_back(std::move(line));
        if (sk::AdvancedLog() >= 1) {
            std::string keys;
            for (const auto& d : p_.drivers)
                if (d.isFree && d.Socket != 0 && (exceptDriver == 0 || d.UniKey != exceptDriver))
                    keys.append(std::to_string(d.UniKey)).push_back(',');
            Log("JAVA: REJE OK=" + std::to_string(orderKey) + " DRIVERS={" + keys + "} ", 1);
        }
    }
    // The drivers who hold the order: none most of the time, which the held-orders count
    // tells without a walk of the fleet.
    if (!indexes.AnyDriverHolds(orderKey))
        return;
    for (auto& d : p_.drivers) {
        if (d.UniKey == exceptDriver && exceptDriver != 0)
            continue;
        if (d.OfferedZakaz != orderKey && d.ActiveZakaz != orderKey)
            continue;
        const bool wasActive = d.ActiveZakaz == orderKey;
        int active = d.ActiveZakaz;
        if (wasActive) {
            const ZakazTypeRecord* t = rules.FindZakazType(d.CarType);
            if (t && t->LimitOrders == 1) {
                active = 0;
                SendCommand(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                .set("@Driver", d.UniKey)
                                .set("@Zakaz", 0));
            }
        }
        indexes.SetDriverOrders(d, 0, active);
        d.LastRefuseTime = 0;
        if (d.Socket == 0)
            continue;
        if (p.JWaitNewSend > 0)
            d.LastRefuseTime = NowSecs();
        if (wasActive)
            SendDriverZakazInfo(d);
        if (messageFlag) {
            if (queueMessage)
                p_.messages.QueueDriverMessage(message, 0, d.UniKey, true, false, "");
            else
                p_.messages.SendDriverMessage(d.UniKey, message, true, false, "");
        }
        if (!d.isOfferAcknowledged && p.JClientMainWindow != NewOrderNotice::FreeListOnly) {
            p_.messages.WriteDriverJournal(proc::P_Drivers_Actions::OfferNotReceivedTakenBack, d.UniKey,
                                           orderKey);
        } else if (kind == 4) {
            DriverZakazRemovedAction(orderKey, d);
            p_.messages.WriteDriverJournal(proc::P_Drivers_Actions::OfferTakenBack, d.UniKey, orderKey);
        }
    }
}

// An acknowledged offer the distribution took back counts as a missed offer: enough of
// them send the driver to the end of his queue. A limit of 0 switches the rule off (a fresh
// office holds 0).
void OrderDistribution::DriverZakazRemovedAction(int orderKey, DriverRecord& d) {
    const ServerProperties& p = p_.properties;
    const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType);
    if (!t)
        return;
    if (p.JDistribution != DriverSort::Queue && p.JDistribution != DriverSort::RatingThenQueue)
        return;
    if (p.JToEndQueueMissed <= 0)
        return;
    if (!t->JToEndQueueOnlyMyParkingSkip) {
        ++d.MissedCount;
    } else if (const ZakazRecord* z = Orders().Find(orderKey)) {
        if (p.JParkType == ParkType::Zone ? z->ZoneFrom == d.Zone : z->GeoRegion == d.GeoRegion)
            ++d.MissedCount;
    }
    if (d.MissedCount >= p.JToEndQueueMissed) {
        SendCommand(DriversActions(proc::P_Drivers_Actions::OffersMissed).set("@Driver", d.UniKey));
        d.RefuseCount = 0;
        d.MissedCount = 0;
    }
}

}  // namespace mobgate
