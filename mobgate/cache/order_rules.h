// What the distribution reads about orders rather than drivers: the order types, the
// circles each type is offered in, the tariffs, which car types stand in for which and
// what cars have against what orders ask. Loaded on the timers; each list is built aside
// and swapped in only when its whole load succeeded, so a pass that fails midway leaves
// the previous list whole. Owned by the main worker (the server keeps it as
// MainWorkerOnly); a loop over the drivers takes the reference once, not per driver.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mobgate/cache/orders.h"
#include "mobgate/cache/reload_step.h"
#include "mobgate/cache/server_properties.h"

namespace mobgate {

class OrderRules {
  public:
    // The settings say whether the requirement lists are used at all.
    explicit OrderRules(const ServerProperties& settings) : settings_(settings) {}
    OrderRules(const OrderRules&) = delete;
    OrderRules& operator=(const OrderRules&) = delete;

    // The loads of the timers; false when the database could not be read.
    bool LoadOrderTypes();
    bool LoadCircles();
    bool LoadRates();
    bool LoadCarTypeAnalogs();
    bool LoadCarRequirements();
    // The settings pass's loads, read apart from their apply.
    ReloadStep LoadOrderTypesStep();
    ReloadStep LoadCirclesStep();
    ReloadStep LoadRatesStep();
    ReloadStep LoadCarTypeAnalogsStep();
    // The drivers' and the orders' passes' loads, read apart from their apply; nothing when
    // the lists are not used.
    ReloadStep LoadCarRequirementsStep();
    ReloadStep LoadOrderRequirementsStep();
    // Every list emptied (a start on another database).
    void Clear();

    // Lists set whole, as a load would leave them (a test's or a bench's office).
    void SetOrderTypes(std::vector<ZakazTypeRecord> types) { orderTypes_ = std::move(types); }
    void SetCircles(std::vector<ZakazDistributionRecord> circles) { circles_ = std::move(circles); }
    void SetRates(std::vector<RateRecord> rates) { rates_ = std::move(rates); }
    void SetCarTypeAnalogs(std::vector<std::pair<int, int>> analogs) { carTypeAnalogs_ = std::move(analogs); }
    // The requirement lists, as their loads set them; each rebuilds the lookups by car and by order.
    void SetCarRequirements(std::vector<CarRequirementRecord> cars);
    void SetOrderRequirements(std::vector<OrderRequirementRecord> orders);
    // The taximeter price rows of every tariff (pricesOf(tariff key) gives them), built by
    // their own loader; a reload of the tariffs keeps them.
    template <class PricesOf>
    void SetRatePrices(const PricesOf& pricesOf) {
        for (auto& r : rates_) r.GPXR = pricesOf(r.UniKey);
    }

    const std::vector<ZakazTypeRecord>& OrderTypes() const { return orderTypes_; }
    const std::vector<ZakazDistributionRecord>& Circles() const { return circles_; }
    const std::vector<RateRecord>& Rates() const { return rates_; }
    const ZakazTypeRecord* FindZakazType(int key) const;
    const RateRecord* FindRate(int key) const;
    // The circle of an order type; null when the type has none of that number.
    const ZakazDistributionRecord* GetZakazDistribution(int circle, int zakazType) const;
    // What an order type without circles of its own gets.
    const ZakazDistributionRecord& DefaultCircle() const { return defaultCircle_; }
    bool isNextZakazDistributionExists(int circle, int zakazType) const;
    // The state the end of the circle puts the order in (-1: none), and whether it is
    // published on the exchange.
    int GetNewZakazPlace_ZakazDistribution(int circle, int zakazType, bool& publish) const;
    // Whether the end of this circle puts the order back among the free orders.
    bool IsZakazInFreeFund(int zakazType, int circle) const;
    bool IsCarTypeAnalog(int main, int analog) const;
    // Whether the car has every requirement of the order (always, when the lists are not used).
    bool IsCarMeetsRequirements(int orderKey, int carKey) const;

  private:
    void RebuildRequirementIndexes();

    const ServerProperties& settings_;
    std::vector<ZakazTypeRecord> orderTypes_;
    std::vector<ZakazDistributionRecord> circles_;
    const ZakazDistributionRecord defaultCircle_ = DefaultDistribution();
    std::vector<RateRecord> rates_;
    std::vector<std::pair<int, int>> carTypeAnalogs_;
    std::vector<CarRequirementRecord> carRequirements_;
    std::vector<OrderRequirementRecord> orderRequirements_;
    // Positions in the requirement lists by order and by car, made with each change.
    std::unordered_multimap<int, std::size_t> requirementsByOrder_, requirementsByCar_;
};

}  // namespace mobgate
