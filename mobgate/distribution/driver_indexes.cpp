/*
 * Answers from cached indexes what distribution asks for order after order: who has a key, who
 * holds an order, who is connected in a place. Stale indexes are rebuilt by the next query that
 * needs them. Held-order counts are also adjusted in place, which stays correct only while a
 * driver's two order fields change through SetDriverOrders. The indexes point into drivers_, so
 * they must not outlive its records.
 */
#include "mobgate/distribution/driver_indexes.h"

#include <limits>

#include "database/procedures/codes/ZakazPlace.h"

namespace mobgate {

DriverRecord* DriverIndexes::DriverByKey(int key) {
    if (key == 0)
        return nullptr;
    // Only a difference in size triggers the rebuild, so replacing drivers at an equal count needs
    // Clear() first.
    if (byKey_.size() != drivers_.size()) {
        byKey_.clear();
        for (auto& d : drivers_) byKey_.emplace(d.UniKey, &d);
    }
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

int DriverIndexes::CountDriverActiveZakaz(const DriverRecord& d) {
    if (ordersByDriverDirty_) {
        ordersByDriver_.clear();
        OrdersList& orders = *orders_;
        for (auto it = orders.begin(); it != orders.end(); ++it) {
            // An isPredv order still at OnTimer does not count towards the load that OfferRefusal
            // compares with LimitOrders.
            if (it->Driver != 0 && !(it->isPredv && it->ZAKAZPLACE == proc::ZakazPlace::OnTimer))
                ++ordersByDriver_[it->Driver];
        }
        ordersByDriverDirty_ = false;
    }
    auto it = ordersByDriver_.find(d.UniKey);
    return it == ordersByDriver_.end() ? 0 : it->second;
}

// A driver whose offered and active order are the same counts once for it. Entries that reach zero
// are erased because AnyDriverHolds tests presence alone.
void DriverIndexes::CountHeld(const DriverRecord& d, int delta) {
    auto bump = [&](int key) {
        if (key == 0)
            return;
        auto it = heldOrders_.emplace(key, 0).first;
        it->second += delta;
        if (it->second <= 0)
            heldOrders_.erase(it);
    };
    bump(d.ActiveZakaz);
    if (d.OfferedZakaz != d.ActiveZakaz)
        bump(d.OfferedZakaz);
}

// The old pair is uncounted before the fields are overwritten: offered 7, active 0 becoming 7 and
// 7 takes order 7 from 1 to 0 and back to 1. While the counts are dirty both steps are skipped, as
// the rebuild reads the fields.
void DriverIndexes::SetDriverOrders(DriverRecord& d, int offered, int active) {
    if (!heldDirty_)
        CountHeld(d, -1);
    d.OfferedZakaz = offered;
    d.ActiveZakaz = active;
    if (!heldDirty_)
        CountHeld(d, +1);
}

bool DriverIndexes::AnyDriverHolds(int orderKey) {
    if (heldDirty_) {
        heldOrders_.clear();
        for (const auto& d : drivers_) CountHeld(d, +1);
        heldDirty_ = false;
    }
    return heldOrders_.count(orderKey) != 0;
}

std::shared_ptr<const std::vector<sk::ConnId>> DriverIndexes::FreeConnectedDrivers() {
    if (freeConnected_ && freeConnectedGeneration_ == freeGeneration_)
        return freeConnected_;
    // A new list is built instead of refilling the old one, which queued lines may still share.
    auto list = std::make_shared<std::vector<sk::ConnId>>();
    for (const auto& d : drivers_)
        if (d.isFree && d.Socket != 0)
            list->push_back(d.Socket);
    freeConnected_ = std::move(list);
    freeConnectedGeneration_ = freeGeneration_;
    return freeConnected_;
}

const std::vector<DriverRecord*>& DriverIndexes::ConnectedDriversAt(bool region, int place) {
    if (zonesDirty_) {
        driversByZone_.clear();
        driversByRegion_.clear();
        for (auto& d : drivers_) {
            if (d.Socket == 0)
                continue;
            driversByZone_[d.Zone].push_back(&d);
            driversByRegion_[d.GeoRegion].push_back(&d);
        }
        zonesDirty_ = false;
    }
    static const std::vector<DriverRecord*> none;
    auto& index = region ? driversByRegion_ : driversByZone_;
    auto it = index.find(place);
    return it == index.end() ? none : it->second;
}

const std::vector<DriverRecord*>& DriverIndexes::OfferableDrivers(bool region, int place, bool everyone) {
    // Zone 5 gives key 5 and region 5 gives 4294967301; the unsigned cast keeps a negative place
    // from overwriting the region bit. These keys are never negative, so the minimum is free for
    // the whole fleet.
    const std::int64_t key =
        everyone ? std::numeric_limits<std::int64_t>::min()
                 : (static_cast<std::int64_t>(region) << 32) | static_cast<std::uint32_t>(place);
    auto [it, fresh] = tickOfferable_.try_emplace(key);
    // Named apart from the binding: the thread check's compiler does not capture bindings.
    std::vector<DriverRecord*>& offerable = it->second;
    // A reused list can lag behind a driver's state, so OfferRefusal checks connection, ban and
    // car again.
    if (!fresh)
        return offerable;
    auto keep = [&](DriverRecord& d) {
        if (d.Socket != 0 && !d.isBan && d.Car != 0)
            offerable.push_back(&d);
    };
    if (everyone) {
        for (auto& d : drivers_) keep(d);
    } else {
        for (DriverRecord* d : ConnectedDriversAt(region, place)) keep(*d);
    }
    return offerable;
}

void DriverIndexes::Clear() {
    byKey_.clear();
    heldOrders_.clear();
    DriversChanged();
}

}  // namespace mobgate
