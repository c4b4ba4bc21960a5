// The indexes the distribution keeps over the drivers and the orders, so that a tick over
// thousands of orders never walks the fleet once per order: the drivers by key, the orders
// some driver holds, the connected drivers of each zone and region, the orders each driver
// holds, the free drivers' connections a withdrawal tells, and, while a pass steps every
// order, the drivers of a place that can be offered orders at all.
//
// Whatever changes which drivers hold which orders, where they stand or who is connected
// says so (DriversChanged and the narrower marks); an index is worked out again when next
// asked. The distribution's own changes keep the held orders up to date through
// SetDriverOrders. Owned by the main worker (the server keeps it as MainWorkerOnly).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mobgate/cache/drivers.h"
#include "mobgate/cache/orders.h"
#include "mobgate/frame/main_worker.h"

namespace mobgate {

class DriverIndexes {
  public:
    DriverIndexes(DriversList& drivers, MainWorkerOnly<OrdersList>& orders)
        : drivers_(drivers), orders_(orders) {}
    DriverIndexes(const DriverIndexes&) = delete;
    DriverIndexes& operator=(const DriverIndexes&) = delete;

    // Something changed which drivers hold which orders, where they stand or who is
    // connected.
    void DriversChanged() {
        heldDirty_ = zonesDirty_ = ordersByDriverDirty_ = true;
        FreeDriversChanged();
    }
    // A driver became free or busy, or was connected or disconnected.
    void FreeDriversChanged() { ++freeGeneration_; }
    // How many times the free drivers were marked so.
    std::uint64_t FreeDriversGeneration() const { return freeGeneration_; }
    // Narrower marks: the orders drivers hold as current or offered, the orders' drivers,
    // the drivers' order in the list or their places.
    void HeldChanged() { heldDirty_ = true; }
    void OrdersOfDriversChanged() { ordersByDriverDirty_ = true; }
    void PlacesChanged() { zonesDirty_ = true; }
    // Every index forgotten (the list of drivers was emptied).
    void Clear();

    DriverRecord* DriverByKey(int key) REQUIRES_STATE_LOCK;
    // The offered and current order of a driver set, the held orders kept up to date.
    void SetDriverOrders(DriverRecord& d, int offered, int active);
    // Whether any driver holds the order as current or offered.
    bool AnyDriverHolds(int orderKey) REQUIRES_STATE_LOCK;
    // The orders the driver holds (reserved pre-orders still waiting for their time aside).
    int CountDriverActiveZakaz(const DriverRecord& d) REQUIRES_STATE_LOCK;
    // The connections of the free drivers, shared by the withdrawals until a driver's
    // freedom or connection changes.
    std::shared_ptr<const std::vector<sk::ConnId>> FreeConnectedDrivers() REQUIRES_STATE_LOCK;
    // The connected drivers of a zone (or a region) in list order.
    const std::vector<DriverRecord*>& ConnectedDriversAt(bool region, int place) REQUIRES_STATE_LOCK;

    // While the distribution tick or the orders refresh steps every order: the drivers of a
    // place (or all) that can be offered orders at all (connected, not banned, with a car),
    // which neither pass changes, worked out once per pass rather than once per order.
    class OfferPass {
      public:
        explicit OfferPass(DriverIndexes& indexes) : indexes_(indexes), outer_(!indexes.offerPass_) {
            indexes_.offerPass_ = true;
        }
        ~OfferPass() {
            if (!outer_)
                return;
            indexes_.offerPass_ = false;
            indexes_.tickOfferable_.clear();
        }
        OfferPass(const OfferPass&) = delete;
        OfferPass& operator=(const OfferPass&) = delete;

      private:
        DriverIndexes& indexes_;
        const bool outer_;
    };
    bool InOfferPass() const { return offerPass_; }
    const std::vector<DriverRecord*>& OfferableDrivers(bool region, int place,
                                                       bool everyone) REQUIRES_STATE_LOCK;

  private:
    void CountHeld(const DriverRecord& d, int delta);

    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrdersList>& orders_;
    std::unordered_map<int, DriverRecord*> byKey_;
    std::unordered_map<int, int> heldOrders_;
    bool heldDirty_ = true;
    std::unordered_map<int, std::vector<DriverRecord*>> driversByZone_, driversByRegion_;
    bool zonesDirty_ = true;
    std::unordered_map<int, int> ordersByDriver_;
    bool ordersByDriverDirty_ = true;
    std::shared_ptr<const std::vector<sk::ConnId>> freeConnected_;
    std::uint64_t freeGeneration_ = 1, freeConnectedGeneration_ = 0;
    bool offerPass_ = false;
    std::unordered_map<std::int64_t, std::vector<DriverRecord*>> tickOfferable_;
};

}  // namespace mobgate
