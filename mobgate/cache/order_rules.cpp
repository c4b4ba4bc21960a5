// The order types, circles, tariffs, car-type analogues and requirements the distribution reads.
#include "mobgate/cache/order_rules.h"

#include <algorithm>
#include <unordered_set>

#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

// Gives a pointer into the loaded list, null when the key is unknown. LoadOrderTypes swaps the
// whole list and Clear empties it, so the pointer must not be kept across either.
const ZakazTypeRecord* OrderRules::FindZakazType(int key) const {
    for (const auto& t : orderTypes_)
        if (t.UniKey == key)
            return &t;
    return nullptr;
}

// A reload writes new values into the same record, but appending a new rate can move the whole
// vector, so a pointer kept across LoadRates may be left dangling.
const RateRecord* OrderRules::FindRate(int key) const {
    for (const auto& r : rates_)
        if (r.UniKey == key)
            return &r;
    return nullptr;
}

// Of several rows for the same circle and order type the first in the list wins, so the order kept
// by LoadCirclesStep decides the result.
const ZakazDistributionRecord* OrderRules::GetZakazDistribution(int circle, int zakazType) const {
    for (const auto& r : circles_) {
        if (r.ZAKAZ_TYPE == zakazType && r.JNumCircle == circle) {
            if (sk::AdvancedLog() >= 2)
                sk::WriteLog("JAVA: GetZakazDistribution " + std::to_string(r.ZAKAZ_TYPE) + "/" +
                                 std::to_string(r.JNumCircle),
                             2);
            return &r;
        }
    }
    return nullptr;
}

// Looks one circle ahead and no further: for circle 1 a row of circle 2 must exist whose
// JWhereDriver is not Nobody; a circle 3 beyond an unusable circle 2 does not count.
bool OrderRules::isNextZakazDistributionExists(int circle, int zakazType) const {
    sk::WriteLog(
        "JAVA: isNextZakazDistributionExists " + std::to_string(zakazType) + "/" + std::to_string(circle + 1),
        1);
    for (const auto& r : circles_)
        if (r.ZAKAZ_TYPE == zakazType && r.JNumCircle == circle + 1 && r.JWhereDriver != WhereDriver::Nobody)
            return true;
    return false;
}

// Gives the key of the place the order moves to at this circle, or -1 when no matching row changes
// the place. publish is written only on a match, so the caller must set it beforehand.
int OrderRules::GetNewZakazPlace_ZakazDistribution(int circle, int zakazType, bool& publish) const {
    for (const auto& r : circles_) {
        if (r.ZAKAZ_TYPE == zakazType && r.JNumCircle == circle && r.JChangeZakazPlace) {
            sk::WriteLog("JAVA: GetNewZakazPlace_ZakazDistribution " + std::to_string(zakazType) + "/" +
                             std::to_string(circle),
                         1);
            publish = r.isZembaPublish;
            return r.JChangeZakazPlaceKey;
        }
    }
    return -1;
}

// The pair is directed: with only (1, 2) held, 2 is an analogue of 1 but 1 is not one of 2. A type
// is not its own analogue unless such a pair is loaded.
bool OrderRules::IsCarTypeAnalog(int main, int analog) const {
    for (const auto& [m, a] : carTypeAnalogs_)
        if (m == main && a == analog)
            return true;
    return false;
}

// Unlike the circles and tariffs, the fresh list replaces the old one outright, so both the set of
// types and their order follow the query's result.
ReloadStep OrderRules::LoadOrderTypesStep() {
    return MakeReloadStep<std::vector<ZakazTypeRecord>>(
        "GetZakazTypeFromDatabase", "SQL: ",
        [](db::Connection& c, std::vector<ZakazTypeRecord>& fresh) {
            auto rs = c.query(
                "SELECT ZT.*, (SELECT COUNT(*) FROM ZakazTypeDGTLink ZTT WHERE ZTT.ZakazTypeKey = ZT.UniKey) "
                "AS TaksaGroupCount FROM ZAKAZ_TYPE ZT");
            for (rs.first(); !rs.eof(); rs.next()) fresh.push_back(ReadZakazTypeRow(rs));
        },
        [this](std::vector<ZakazTypeRecord>& fresh) { orderTypes_.swap(fresh); });
}

bool OrderRules::LoadOrderTypes() {
    return RunReloadStep(LoadOrderTypesStep());
}

ReloadStep OrderRules::LoadCirclesStep() {
    return MakeReloadStep<std::vector<ZakazDistributionRecord>>(
        "GetZakazDistributionFromDataBase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<ZakazDistributionRecord>& rows) {
            db::Call call("P_ZakazType");
            call.set("@R", proc::P_ZakazType::Circles);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) rows.push_back(ReadDistributionRow(rs));
        },
        [this](std::vector<ZakazDistributionRecord>& rows) {
            // Rows keep their places from load to load; new ones are appended, gone ones removed.
            std::vector<ZakazDistributionRecord> next;
            std::unordered_set<int> placed;
            // Walks the old list first to fix the order: with 1, 2, 3 held and rows 3, 4, 1 read,
            // next becomes 1, 3 and the loop below appends 4.
            for (const auto& old : circles_) {
                auto it = std::find_if(rows.begin(), rows.end(),
                                       [&](const auto& r) { return r.UniKey == old.UniKey; });
                if (it == rows.end())
                    continue;
                next.push_back(*it);
                placed.insert(it->UniKey);
            }
            for (const auto& r : rows)
                if (!placed.count(r.UniKey))
                    next.push_back(r);
            circles_.swap(next);
            sk::WriteLog("DATABASE: update distribution complete", 2);
        });
}

bool OrderRules::LoadCircles() {
    return RunReloadStep(LoadCirclesStep());
}

ReloadStep OrderRules::LoadRatesStep() {
    return MakeReloadStep<std::vector<RateRecord>>(
        "GetRatesFromDataBase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<RateRecord>& rows) {
            auto rs = c.query(
                "SELECT RR.*, (SELECT COUNT(*) FROM Rate_OtherService_Link_Driver WHERE Rate = RR.UniKey) AS "
                "OSCOUNT, "
                "(SELECT COUNT(*) FROM Rate_ZakazExitType_Link RZEL WHERE RZEL.Rate = RR.UniKey) AS "
                "OrderExitTypeCount "
                "FROM Rates RR");
            for (rs.first(); !rs.eof(); rs.next()) rows.push_back(ReadRateRow(rs));
        },
        [this](std::vector<RateRecord>& rows) {
            int added = 0, updated = 0;
            // Rates are updated in place or appended; one whose row did not come stays as it is.
            // The rows are moved from, so they must not be read afterwards.
            for (auto& r : rows) {
                auto it = std::find_if(rates_.begin(), rates_.end(),
                                       [&](const auto& x) { return x.UniKey == r.UniKey; });
                if (it == rates_.end()) {
                    rates_.push_back(std::move(r));
                    ++added;
                } else {
                    // The taximeter price rows are built by their own loader: a reload keeps them.
                    r.GPXR = std::move(it->GPXR);
                    *it = std::move(r);
                    ++updated;
                }
            }
            sk::WriteLog(
                "DATABASE: update rates complete " + std::to_string(added) + "/" + std::to_string(updated),
                2);
        });
}

bool OrderRules::LoadRates() {
    return RunReloadStep(LoadRatesStep());
}

ReloadStep OrderRules::LoadCarTypeAnalogsStep() {
    return MakeReloadStep<std::vector<std::pair<int, int>>>(
        "GetCarTypeAnalogFromDataBase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<std::pair<int, int>>& rows) {
            auto rs = c.query("SELECT CarTypeMain, CarTypeAnalog FROM CarTypeAnalog");
            for (rs.first(); !rs.eof(); rs.next())
                rows.emplace_back(rs.value("CarTypeMain").asInt32(), rs.value("CarTypeAnalog").asInt32());
        },
        [this](std::vector<std::pair<int, int>>& rows) {
            std::vector<std::pair<int, int>> next;
            for (const auto& p : carTypeAnalogs_)
                if (std::find(rows.begin(), rows.end(), p) != rows.end())
                    next.push_back(p);
            // A pair has no key of its own, so it is compared whole. Searching next rather than
            // the old list also drops repeats: with (1, 2) and (3, 4) held and rows (5, 6), (1,
            // 2), (5, 6) read, the result is (1, 2), (5, 6).
            for (const auto& p : rows)
                if (std::find(next.begin(), next.end(), p) == next.end())
                    next.push_back(p);
            carTypeAnalogs_.swap(next);
            sk::WriteLog("DATABASE: update transport type analog success", 2);
        });
}

bool OrderRules::LoadCarTypeAnalogs() {
    return RunReloadStep(LoadCarTypeAnalogsStep());
}

ReloadStep OrderRules::LoadCarRequirementsStep() {
    using Rows = std::vector<CarRequirementRecord>;
    // The setting is looked at when the step is made, not when it runs; switching it on later
    // takes a new step.
    if (!settings_.isLoadDriversFromTask)
        return SkippedReloadStep("GetcarRequirements_FromDatabase");
    return MakeReloadStep<Rows>(
        "GetcarRequirements_FromDatabase", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            db::Call call("P_CarRequirements");
            call.set("@R", proc::P_CarRequirements::CarValues);
            auto rs = c.open(call);
            // The braces fill the record by position, so the order of these values must match the
            // order of its fields.
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("UniKey").asInt32(), rs.value("isRangeValue").asBool(),
                                rs.value("CarKey").asInt32(),
                                static_cast<float>(rs.value("ValueFrom").asDouble()),
                                static_cast<float>(rs.value("ValueTo").asDouble())});
        },
        [this](Rows& rows) { SetCarRequirements(std::move(rows)); });
}

bool OrderRules::LoadCarRequirements() {
    if (!settings_.isLoadDriversFromTask)
        return false;
    return RunReloadStep(LoadCarRequirementsStep());
}

// The rows replace the held list whole, so an order missing from them is afterwards taken as
// asking for nothing.
ReloadStep OrderRules::LoadOrderRequirementsStep() {
    using Rows = std::vector<OrderRequirementRecord>;
    if (!settings_.isLoadDriversFromTask)
        return SkippedReloadStep("GetorderRequirements_FromDatabase");
    return MakeReloadStep<Rows>(
        "GetorderRequirements_FromDatabase", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            db::Call call("P_CarRequirements");
            call.set("@R", proc::P_CarRequirements::OpenOrders);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("CarRequirementKey").asInt32(), rs.value("OrderKey").asInt32(),
                                static_cast<float>(rs.value("Value").asDouble())});
        },
        [this](Rows& rows) { SetOrderRequirements(std::move(rows)); });
}

// The indexes hold positions in the two vectors, so a change of either vector must end here;
// otherwise a look-up reads the wrong record or past the end. Both are rebuilt together, whichever
// changed.
void OrderRules::RebuildRequirementIndexes() {
    requirementsByCar_.clear();
    for (std::size_t i = 0; i < carRequirements_.size(); ++i)
        requirementsByCar_.emplace(carRequirements_[i].CarKey, i);
    requirementsByOrder_.clear();
    for (std::size_t i = 0; i < orderRequirements_.size(); ++i)
        requirementsByOrder_.emplace(orderRequirements_[i].OrderKey, i);
}

// Every requirement of the order must be met, so an order without rows passes with any car, and a
// car without rows fails as soon as the order asks for something. With the setting off no rows are
// consulted and every car passes.
bool OrderRules::IsCarMeetsRequirements(int orderKey, int carKey) const {
    if (!settings_.isLoadDriversFromTask)
        return true;
    auto [first, last] = requirementsByOrder_.equal_range(orderKey);
    // The order's rows in list order: the index keeps no order of its own.
    std::vector<std::size_t> asked;
    for (auto it = first; it != last; ++it) asked.push_back(it->second);
    std::sort(asked.begin(), asked.end());
    auto [carFirst, carLast] = requirementsByCar_.equal_range(carKey);
    for (std::size_t i : asked) {
        const OrderRequirementRecord& o = orderRequirements_[i];
        const CarRequirementRecord* has = nullptr;
        // One past the last position, so the first match is taken; after that only a lower
        // position replaces it, and among repeated rows the earliest in the list counts.
        std::size_t at = carRequirements_.size();
        for (auto it = carFirst; it != carLast; ++it) {
            if (carRequirements_[it->second].UniKey == o.CarRequirementKey && it->second < at) {
                at = it->second;
                has = &carRequirements_[at];
            }
        }
        if (!has)
            return false;
        // Both ends belong to the range: 2 to 4 accepts 4 and refuses 5. Without a range the car's
        // having the row is enough and the order's value is not compared.
        if (has->isRangeValue && !(has->ValueFrom <= o.Value && o.Value <= has->ValueTo))
            return false;
    }
    return true;
}

// An order counts as free when its own circle moves it to the Search place, or when a row of the
// next circle has JShowAsFree. For circle 2 that means the first row of circle 2, then all rows of
// circle 3.
bool OrderRules::IsZakazInFreeFund(int zakazType, int circle) const {
    for (const auto& r : circles_) {
        if (r.ZAKAZ_TYPE != zakazType || r.JNumCircle != circle)
            continue;
        if (r.JChangeZakazPlace && r.JChangeZakazPlaceKey == proc::ZakazPlace::Search)
            return true;
        break;
    }
    for (const auto& r : circles_)
        if (r.ZAKAZ_TYPE == zakazType && r.JNumCircle == circle + 1 && r.JShowAsFree)
            return true;
    return false;
}

void OrderRules::Clear() {
    orderTypes_.clear();
    circles_.clear();
    rates_.clear();
    carTypeAnalogs_.clear();
    carRequirements_.clear();
    orderRequirements_.clear();
    // Run after the vectors are emptied, this empties the indexes too, so IsCarMeetsRequirements
    // finds no stale positions.
    RebuildRequirementIndexes();
}

void OrderRules::SetCarRequirements(std::vector<CarRequirementRecord> cars) {
    carRequirements_ = std::move(cars);
    RebuildRequirementIndexes();
}

void OrderRules::SetOrderRequirements(std::vector<OrderRequirementRecord> orders) {
    orderRequirements_ = std::move(orders);
    RebuildRequirementIndexes();
}

}  // namespace mobgate
