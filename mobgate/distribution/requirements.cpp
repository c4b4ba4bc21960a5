// Car requirements of orders and what cars have, and the free-fund test of a circle.
#include <algorithm>

#include "database/procedures/codes/P_CarRequirements.h"
#include "mobgate/frame/server.h"
#include "servicekit/ado.h"

namespace mobgate {

namespace db = dorvik::db;

// False means the list was not replaced, either because the setting is off or because the load
// failed.
bool k_mobgate::GetCarRequirementListFromDatabase() {
    if (!Properties.isLoadDriversFromTask)
        return false;
    // Rows are gathered aside and swapped in only after success, so a failed load leaves the
    // previous list and its indexes in use.
    std::vector<CarRequirementRecord> rows;
    const bool ok = sk::Sql().RunLoader("GetCarRequirementListFromDatabase", "SQL: ", [&](db::Connection& c) {
        db::Call call("P_CarRequirements");
        call.set("@R", proc::P_CarRequirements::CarValues);
        auto rs = c.open(call);
        for (rs.first(); !rs.eof(); rs.next())
            rows.push_back({rs.value("UniKey").asInt32(), rs.value("isRangeValue").asBool(),
                            rs.value("CarKey").asInt32(),
                            static_cast<float>(rs.value("ValueFrom").asDouble()),
                            static_cast<float>(rs.value("ValueTo").asDouble())});
    });
    if (!ok)
        return false;
    CarRequirementList.swap(rows);
    // The indexes hold positions in the list, so they must be rebuilt right after the swap, before
    // the next lookup.
    RebuildRequirementIndexes();
    return true;
}

// Works like the car loader, with rows that tie an order to a requirement and the value it asks
// for.
bool k_mobgate::GetOrderRequirementListFromDatabase() {
    if (!Properties.isLoadDriversFromTask)
        return false;
    std::vector<OrderRequirementRecord> rows;
    const bool ok =
        sk::Sql().RunLoader("GetOrderRequirementListFromDatabase", "SQL: ", [&](db::Connection& c) {
            db::Call call("P_CarRequirements");
            call.set("@R", proc::P_CarRequirements::OpenOrders);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("CarRequirementKey").asInt32(), rs.value("OrderKey").asInt32(),
                                static_cast<float>(rs.value("Value").asDouble())});
        });
    if (!ok)
        return false;
    OrderRequirementList.swap(rows);
    RebuildRequirementIndexes();
    return true;
}

// Rebuilds both indexes whichever list was reloaded. They map a car or order key to positions, and
// one key may have several.
void k_mobgate::RebuildRequirementIndexes() {
    requirementsByCar_.clear();
    for (std::size_t i = 0; i < CarRequirementList.size(); ++i)
        requirementsByCar_.emplace(CarRequirementList[i].CarKey, i);
    requirementsByOrder_.clear();
    for (std::size_t i = 0; i < OrderRequirementList.size(); ++i)
        requirementsByOrder_.emplace(OrderRequirementList[i].OrderKey, i);
}

// The car must meet every requirement of the order; an order without requirements suits any car.
// When the lists are not loaded, the answer is true, so nothing is held back.
bool k_mobgate::IsCarMeetsRequirements(int orderKey, int carKey) {
    if (!Properties.isLoadDriversFromTask)
        return true;
    auto [first, last] = requirementsByOrder_.equal_range(orderKey);
    // The order's rows in list order: the index keeps no order of its own.
    std::vector<std::size_t> asked;
    for (auto it = first; it != last; ++it) asked.push_back(it->second);
    std::sort(asked.begin(), asked.end());
    auto [carFirst, carLast] = requirementsByCar_.equal_range(carKey);
    for (std::size_t i : asked) {
        const OrderRequirementRecord& o = OrderRequirementList[i];
        const CarRequirementRecord* has = nullptr;
        // Starts past the end, so the first match is always taken; among several rows for the same
        // requirement the earliest in the list wins.
        std::size_t at = CarRequirementList.size();
        for (auto it = carFirst; it != carLast; ++it) {
            if (CarRequirementList[it->second].UniKey == o.CarRequirementKey && it->second < at) {
                at = it->second;
                has = &CarRequirementList[at];
            }
        }
        // A missing row fails the car at once. A row without a range is met by its presence alone.
        if (!has)
            return false;
        // Both ends count as inside: for a range of 1.5 to 3, an asked value of 3 passes and 3.5
        // fails.
        if (has->isRangeValue && !(has->ValueFrom <= o.Value && o.Value <= has->ValueTo))
            return false;
    }
    return true;
}

// An order is in the free fund if its own circle moves it there, or if the next circle shows it as
// free.
bool k_mobgate::IsZakazInFreeFund(int zakazType, int circle) const {
    for (const auto& r : ZakazDistributionList) {
        if (r.ZAKAZ_TYPE != zakazType || r.JNumCircle != circle)
            continue;
        if (r.JChangeZakazPlace && r.JChangeZakazPlaceKey == 1)
            return true;
        // Only the first row for this type and circle is consulted; if it does not decide, the
        // next circle is tried.
        break;
    }
    // For circle 2 this looks at the rows of circle 3; without such a row the answer is false.
    for (const auto& r : ZakazDistributionList)
        if (r.ZAKAZ_TYPE == zakazType && r.JNumCircle == circle + 1 && r.JShowAsFree)
            return true;
    return false;
}

}  // namespace mobgate
