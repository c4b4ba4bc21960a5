/*
 * Gathers the data behind an order and does the arithmetic on it. One half builds a
 * stored-procedure call, picks the operation through "@R", runs it on the connection held by
 * TOrderRoad and copies the rows or output parameters into plain structs. The other half (street
 * lookup, region text, zone price, route stops, contract choice) works from its arguments without
 * touching the database, so recordsets such as streets and zones must be loaded beforehand.
 * Nothing is remembered between calls; a missing row comes back as an empty struct, a zero or
 * nullopt. The lock functions come in pairs, and the caller has to release what it took.
 */
#include "desktop/orders/card/order_data.h"
#include "database/procedures/codes/P_ComplexTrack.h"
#include "database/procedures/codes/P_DiscountPhone.h"
#include "database/procedures/codes/P_DriversPhoto.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_TAXI_DR.h"
#include "database/procedures/codes/P_WEB.h"
#include "database/procedures/codes/vip_up.h"

#include <cmath>
#include <cstdint>

#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_FINE.h"
#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "database/procedures/codes/P_SMS.h"
#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/codes/history_up.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

namespace {

using db::Call;
using db::Currency;
using db::Recordset;
using db::Value;

// Goes through UTF-8, because fromStdString decodes the bytes that way.
QString Q(const Value& v) {
    return QString::fromStdString(v.asText());
}
// Ignores case, so a street typed as "lenina" matches a stored "Lenina". Spaces and punctuation
// still have to agree.
bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first row whose integer column equals the key.
const std::vector<Value>* RowByKey(const Recordset& rs, std::string_view column, std::int64_t key) {
    // The column position is resolved once, before the scan. A recordset without that column gives
    // nullptr, the same answer as a key that is not there.
    const int at = rs.columnIndex(column);
    if (at < 0)
        return nullptr;
    // The result points into the recordset, so it is good only while that recordset lives and is
    // unchanged.
    for (std::size_t i = 0; i < rs.recordCount(); ++i)
        if (rs.row(i)[static_cast<std::size_t>(at)].asInt() == key)
            return &rs.row(i);
    return nullptr;
}

const Value& Cell(const Recordset& rs, const std::vector<Value>& row, std::string_view column) {
    // Static because the function returns a reference: a missing column needs a Value that
    // outlives the call. Callers then read an empty Value instead of indexing the row with -1.
    static const Value kNull;
    const int at = rs.columnIndex(column);
    return at < 0 ? kNull : row[static_cast<std::size_t>(at)];
}

// The values go in by position, so their order here has to follow the fields of TStreetRow.
TStreetRow StreetOf(const Recordset& rs, const std::vector<Value>& row) {
    return TStreetRow{Cell(rs, row, "UniKey").asInt32(), Cell(rs, row, "Zone").asInt32(),
                      Cell(rs, row, "GeoRegion").asInt32(), Cell(rs, row, "AddSum").asCurrency()};
}

// A street's surcharge, found by the pair (name, zone).
Currency StreetAddSum(const Recordset* streets, const QString& name, std::int32_t zone) {
    // A list that was not supplied adds nothing to the price, just like a street that is not in
    // it.
    if (!streets)
        return {};
    for (std::size_t i = 0; i < streets->recordCount(); ++i) {
        const auto& row = streets->row(i);
        // The zone is part of the match because one name may occur in several zones with different
        // surcharges. The first row that fits both wins.
        if (Cell(*streets, row, "Zone").asInt() == zone &&
            SameText(Q(Cell(*streets, row, "NAME_STREET")), name))
            return Cell(*streets, row, "AddSum").asCurrency();
    }
    return {};
}

// An absent list and an unknown zone both count as no surcharge, so ZonePrice can add the result
// without checking.
Currency ZoneAddSum(const Recordset* zones, std::int32_t zone) {
    if (!zones)
        return {};
    const auto* row = RowByKey(*zones, "UniKey", zone);
    return row ? Cell(*zones, *row, "AddSum").asCurrency() : Currency{};
}

// For calls that answer with rows. Calls that answer through output parameters go to execute on
// the same connection instead.
Recordset Open(const TOrderRoad& road, Call& c) {
    return road.conn->open(c);
}

// One entry per row of the call's result, in order.
template <class Item>
std::vector<Item> ReadList(const TOrderRoad& road, Call& c, Item (*read)(const Recordset&),
                           std::size_t limit = SIZE_MAX) {
    // Callers name Item explicitly since a lambda cannot be deduced against a function pointer.
    // For the same reason the reader lambdas must not capture anything.
    Recordset rs = Open(road, c);
    std::vector<Item> out;
    // The limit is tested before a row is read, so at most that many items are built and further
    // rows are dropped silently.
    for (rs.first(); !rs.eof() && out.size() < limit; rs.next()) out.push_back(read(rs));
    return out;
}

// Shared by the VIP and the phone rules, whose results carry the same four columns. With no row,
// `found` is not set here, which lets a caller tell a missing rule from one whose sums are zero.
TDiscountRule RuleOf(const Recordset& rs) {
    TDiscountRule r;
    if (rs.empty())
        return r;
    r.found = true;
    r.FreeLimit = rs.value("FreeLimit").asCurrency();
    r.DiscountSum = rs.value("DiscountSum").asCurrency();
    r.DiscountPercent = rs.value("DiscountPercent").asCurrency();
    r.isFree = rs.value("isFree").asBool();
    return r;
}

// Takes or releases a lock with one procedure code; `on` is sent as the value of the flag
// parameter. The flag's name is passed in because it differs: "@isLocked" for messages and web
// requests, "@isLock" for driver photos.
bool LockCall(const TOrderRoad& road, const char* proc, int code, const char* flag, std::int32_t key,
              int on) {
    Call c(proc);
    c.set("@R", code).set(flag, on).set("@UniKey", key).set("@CurrentUserUniKey", road.userKey);
    // "@ret" is declared only when locking, so only then may it be read back.
    if (on)
        c.out("@ret");
    road.conn->execute(c);
    // Testing `on` first keeps a release from reading an undeclared parameter. A lock counts as
    // taken only when the answer is present and true; null means not taken, and a release gives
    // false.
    return on && !c.get("@ret").isNull() && c.get("@ret").asBool();
}

}  // namespace

// A non-zero key decides alone: if no row has it, the result is nullopt even when the name would
// match. The name is used only with key 0, and then the first street of that name in list order is
// taken, whatever its zone.
std::optional<TStreetRow> FindStreet(const Recordset& streets, std::int32_t key, const QString& name) {
    if (key != 0) {
        const auto* row = RowByKey(streets, "UniKey", key);
        if (row)
            return StreetOf(streets, *row);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < streets.recordCount(); ++i)
        if (SameText(Q(Cell(streets, streets.row(i), "NAME_STREET")), name))
            return StreetOf(streets, streets.row(i));
    return std::nullopt;
}

// Works out the trip's start from the street text and returns a changed copy of `current`, leaving
// the caller to apply it. Empty text changes nothing.
TStreetLookupResult LookupStartStreet(const Recordset& streets, const QString& text, std::int32_t key,
                                      TTripEnd current, const TStreetLookupContext& ctx) {
    TStreetLookupResult out;
    out.end = current;
    if (text.isEmpty())
        return out;
    const auto street = FindStreet(streets, key, text);
    if (!street) {
        // An unknown street loses its key, so no stale key stays beside the new text. The zone is
        // dropped too, unless the region panel is visible, in which case the present zone is kept.
        out.end.streetKey = 0;
        if (!ctx.regionPanelVisible)
            out.end.zone = 0;
        return out;
    }
    out.found = true;
    // This comes before the zone step on purpose: the region is cleared first, and a listed zone
    // below may set it again from the street.
    if (ctx.isSingleCity) {
        out.end.geoRegion = 0;
        out.refillZones = true;
    }
    const std::int32_t zone = street->Zone;
    // With the zone panel shown outside single-city mode, a street with a zone overrides the
    // current one, without consulting the list and without touching the region. A street without a
    // zone leaves the current one.
    if (ctx.zonePanelVisible && !ctx.isSingleCity) {
        if (zone > 0)
            out.end.zone = zone;
    } else if (zone > 0) {
        // The region and zone are taken together, and only if the list offers the zone. A zone
        // outside the list, or no callback at all, resets the zone to 0. A street whose own zone
        // is 0 never gets here and leaves the zone as it was.
        if (ctx.zoneInList && ctx.zoneInList(zone)) {
            out.end.geoRegion = street->GeoRegion;
            out.end.zone = zone;
        } else {
            out.end.zone = 0;
        }
    }
    // A key that was passed in has already been matched by FindStreet; otherwise the key of the
    // row found by name is recorded.
    out.end.streetKey = key != 0 ? key : street->UniKey;
    return out;
}

// The destination is matched by name alone and its streetKey is left as it was, unlike the start.
// With the zone panel visible outside single-city mode the lookup is skipped, so the current end
// is returned with `found` not set.
TStreetLookupResult LookupDestStreet(const Recordset& streets, const QString& text, TTripEnd current,
                                     const TStreetLookupContext& ctx) {
    TStreetLookupResult out;
    out.end = current;
    if (text.isEmpty() || (ctx.zonePanelVisible && !ctx.isSingleCity))
        return out;
    const auto street = FindStreet(streets, 0, text);
    if (!street) {
        if (!ctx.regionPanelVisible)
            out.end.zone = 0;
        return out;
    }
    out.found = true;
    if (ctx.isSingleCity) {
        out.end.geoRegion = 0;
        out.refillZones = true;
    }
    // Here a street without a zone is put to the list as well, so unless the callback accepts 0
    // the current zone is cleared. LookupStartStreet keeps it in that case.
    if (ctx.zoneInList && ctx.zoneInList(street->Zone)) {
        out.end.geoRegion = street->GeoRegion;
        out.end.zone = street->Zone;
    } else {
        out.end.zone = 0;
    }
    return out;
}

// Builds a caption such as "North(Centre)": region name, then the zone name in brackets with no
// space between. An unknown region gives empty text even if the zone was found.
QString GeoRegionText(const Recordset& zones, const Recordset& geoRegions, std::int32_t zone,
                      std::int32_t geoRegion, bool withZone) {
    if (zone == 0 && geoRegion == 0)
        return {};
    std::int32_t region = 0;
    QString zonePart;
    if (zone != 0) {
        if (const auto* row = RowByKey(zones, "UniKey", zone)) {
            region = Cell(zones, *row, "GeoRegion").asInt32();
            zonePart = QStringLiteral("(") + Q(Cell(zones, *row, "NAMEZONE")) + QStringLiteral(")");
        }
    }
    // An explicit region overrides the one the zone belongs to, while the zone's name stays in the
    // caption.
    if (geoRegion != 0)
        region = geoRegion;
    const auto* row = RowByKey(geoRegions, "UNIKEY", region);
    if (!row)
        return {};
    QString text = Q(Cell(geoRegions, *row, "NameGeoRegion"));
    if (withZone)
        text += zonePart;
    return text;
}

// Prices a trip by its pair of zones. An unset zone, no matrix or no matching row gives zero
// without any surcharge, so the caller cannot tell an unlisted pair from a free one.
Currency ZonePrice(const TZonePriceInputs& in) {
    if (in.zoneFrom == 0 || in.zoneTo == 0 || !in.zoneRange)
        return {};
    const Recordset& m = *in.zoneRange;
    const std::vector<Value>* hit = nullptr;
    for (std::size_t i = 0; i < m.recordCount() && !hit; ++i) {
        const auto& row = m.row(i);
        // The pair is directional: a row for 3 to 7 does not serve a trip from 7 to 3. The first
        // matching row is used.
        if (Cell(m, row, "ZoneFrom").asInt() == in.zoneFrom && Cell(m, row, "ZoneTO").asInt() == in.zoneTo)
            hit = &row;
    }
    if (!hit)
        return {};
    // Price x base_price to the nearest ten-thousandth (halves to even), then the surcharges.
    const long double product =
        static_cast<long double>(Cell(m, *hit, "Price").asCurrency().units) * in.base_price;
    // Money is held in ten-thousandths, so a price of 150.00 is 1500000 units; times a base_price
    // of 1.5 that is 2250000, or 225.00. nearbyint follows the current rounding mode, which is
    // half to even by default.
    long double whole = std::nearbyint(product);
    std::int64_t units = static_cast<std::int64_t>(whole);
    // The surcharges are added after the multiplication, so base_price does not scale them: 225.00
    // plus 10.00 gives 235.00.
    units += in.base_sum_add.units;
    // Each end counts separately, so a trip within one zone carries that zone's surcharge twice.
    units += ZoneAddSum(in.zones, in.zoneFrom).units + ZoneAddSum(in.zones, in.zoneTo).units;
    units += StreetAddSum(in.streetsFrom, in.streetFrom, in.zoneFrom).units;
    units += StreetAddSum(in.streetsTo, in.streetTo, in.zoneTo).units;
    return Currency{units};
}

// Turns the order's route into map stops, keeping the order and leaving out points not in use.
std::vector<MapRouteStop> RouteStops(const std::vector<TComplexTrack>& route, const QString& cityFrom,
                                     const QString& cityTo) {
    std::vector<MapRouteStop> stops;
    for (const TComplexTrack& t : route) {
        if (!t.inUse)
            continue;
        MapRouteStop s;
        s.street = t.Street;
        s.house = t.House;
        // Tested before the push, so the first stop that is kept gets cityFrom, even when unused
        // points came ahead of it. All later stops get cityTo.
        s.city = stops.empty() ? cityFrom : cityTo;
        s.lat = t.lat;
        s.lon = t.lon;
        stops.push_back(std::move(s));
    }
    return stops;
}

QString RouteGetKmCommand(const std::vector<TComplexTrack>& route, const QString& cityFrom,
                          const QString& cityTo) {
    return BuildRouteGetKm(RouteStops(route, cityFrom, cityTo));
}

std::vector<TFine> LoadFines(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("P_FINE");
    c.set("@R", proc::P_FINE::OrderFines).set("@BASE", orderKey);
    return ReadList<TFine>(road, c, [](const Recordset& rs) {
        TFine f;
        f.FineKey = rs["UniKey"].asInt32();
        f.FineType = rs.value("Fine").asInt32();
        f.FineName = Q(rs["FineName"]);
        // The date and the sum are kept as text, so they are fit for showing but not for
        // arithmetic.
        f.DateCreate = Q(rs["DateCreate"]);
        f.Price = Q(rs["SumFine"]);
        return f;
    });
}

std::vector<TAdditionalService> LoadServices(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("P_OtherServicesDriver");
    c.set("@R", proc::P_OtherServicesDriver::OrderServices).set("@OrderKey", orderKey);
    return ReadList<TAdditionalService>(road, c, [](const Recordset& rs) {
        TAdditionalService s;
        // UniKey here identifies the order's own service row, while the service itself is
        // OtherServiceKey. LoadRateServices reads UniKey as the service.
        s.RowKey = rs["UniKey"].asInt32();
        s.ServiceName = Q(rs["ServiceName"]);
        s.ZakazKey = rs["OrderKey"].asInt32();
        s.ServiceKey = rs["OtherServiceKey"].asInt32();
        s.Price = rs["Price"].asCurrency();
        s.PercentPrice = rs["OtherServicePercentPrice"].asDouble();
        s.flag1 = rs["isSetByDriver"].asBool();
        return s;
    });
}

// These services come from a tariff rather than an order, so RowKey, ZakazKey and flag1 are left
// at their defaults.
std::vector<TAdditionalService> LoadRateServices(const TOrderRoad& road, std::int32_t rateKey) {
    Call c("P_Rates");
    c.set("@R", proc::P_Rates::AutoServices).set("@UniKey", rateKey);
    return ReadList<TAdditionalService>(road, c, [](const Recordset& rs) {
        TAdditionalService s;
        s.ServiceName = Q(rs["ServiceName"]);
        s.ServiceKey = rs["UniKey"].asInt32();
        s.Price = rs["Price"].asCurrency();
        s.PercentPrice = rs["PercentPrice"].asDouble();
        return s;
    });
}

std::vector<TCarRequirement> LoadRequirements(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("P_CarRequirements");
    c.set("@R", proc::P_CarRequirements::OfOrder).set("@OrderKey", orderKey);
    return ReadList<TCarRequirement>(road, c, [](const Recordset& rs) {
        TCarRequirement q;
        q.RequireKey = rs["UniKey"].asInt32();
        q.RequireName = Q(rs["RequireName"]);
        q.Value = rs["Value"].asDouble();
        q.isRangeValue = rs["isRangeValue"].asBool();
        q.LinkKey = rs["OrderKey"].asInt32();
        // The link to the order doubles as the tick: a requirement whose OrderKey reads as 0 is
        // listed but not selected.
        q.isSelected = q.LinkKey != 0;
        return q;
    });
}

std::vector<TComplexTrack> LoadRoute(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("P_ComplexTrack");
    c.set("@R", proc::P_ComplexTrack::List).set("@Zakaz", orderKey);
    return ReadList<TComplexTrack>(
        road, c,
        [](const Recordset& rs) {
            TComplexTrack t;
            t.UniKey = rs["UniKey"].asInt32();
            // Every stored point counts as in use, so RouteStops keeps all points loaded here.
            t.inUse = true;
            t.Street = Q(rs["Street"]);
            t.House = Q(rs["House"]);
            t.MStreetbegin = Q(rs["MStreetbegin"]);
            t.MStreetEnd = Q(rs["MStreetEnd"]);
            t.TrackType = rs["TrackType"].asInt32();
            t.Price = rs["Price"].asCurrency();
            t.Zone = rs["Zone"].asInt32();
            t.lat = rs["lat"].asDouble();
            t.lon = rs["lon"].asDouble();
            return t;
        },
        static_cast<std::size_t>(kMaxRoutePoints));
}

// Returns the rows as they come, without a struct, so the reader depends on the procedure's column
// names.
Recordset LoadHistory(const TOrderRoad& road, std::int32_t orderKey) {
    Call c("history_up");
    c.set("@R", proc::history_up::OrderHistory).set("@BaseKey", orderKey);
    return Open(road, c);
}

// Finds who drives the given car number at the given moment. The name, answer and error text are
// filled whether or not the driver is accepted, so the caller can explain a refusal.
TTaxiNumDriver FindDriverByTaxiNum(const TOrderRoad& road, int taxiNum, const db::DateTime& moment,
                                   bool isControlTaxiNum) {
    Call c("P_TAXI_DR");
    c.set("@R", proc::P_TAXI_DR::DriverOfNumber).set("@TAXI", taxiNum).set("@DATEIN", moment);
    Recordset rs = Open(road, c);
    TTaxiNumDriver out;
    if (rs.empty())
        return out;
    out.answer = Q(rs.value("ret"));
    out.DriverFIO = Q(rs.value("DriverFIO"));
    out.error = Q(rs.value("Error"));
    // An error text blocks the driver only when isControlTaxiNum is on. With the control off, the
    // same answer still yields the driver, and `error` stays filled.
    if (!rs.value("UniKey").isNull() && (out.error.isEmpty() || !isControlTaxiNum))
        out.driver = rs.value("UniKey").asInt32();
    out.DriverCarType = rs.value("DriverCarType").asInt32();
    return out;
}

std::int32_t GetCurrentDriver(const TOrderRoad& road, std::int32_t orderKey, QString& name) {
    Call c("P_TAXI_DR");
    // "@UniKey" works both ways: it carries the order's key in and the driver's key out.
    c.set("@R", proc::P_TAXI_DR::OrderDriver).out("@UniKey", orderKey).out("@SelectOrder");
    road.conn->execute(c);
    // The caller's string is overwritten whatever the result, so an earlier name does not survive.
    name = Q(c.get("@SelectOrder"));
    return c.get("@UniKey").asInt32();
}

// Checks a code against a price. Either `comments` explains a refusal and nothing else is filled,
// or the key and what hangs on it are returned.
TPinCheck CheckPinCode(const TOrderRoad& road, const QString& code, Currency price) {
    Call c("P_PackCodes");
    c.set("@R", proc::P_PackCodes::Check).set("@Code", code.toStdString()).set("@Price", price);
    c.out("@Comments").out("@UniKey").out("@Contract").out("@RateDefault");
    road.conn->execute(c);
    TPinCheck out;
    // Any non-null comment is a refusal. The test is for null and not for empty text, and it has
    // to come before the other outputs are used.
    if (!c.get("@Comments").isNull()) {
        out.comments = Q(c.get("@Comments"));
        return out;
    }
    out.codeKey = c.get("@UniKey").asInt32();
    // A code the database gave no key binds no contract either.
    if (out.codeKey != 0) {
        out.contract = c.get("@Contract").asInt32();
        // A null default tariff is left unset instead of being read as tariff 0.
        if (!c.get("@RateDefault").isNull())
            out.rateDefault = c.get("@RateDefault").asInt32();
    }
    return out;
}

TLegalPersonInfo LoadLegalPersonOfContract(const TOrderRoad& road, std::int32_t contract) {
    Call c("P_LegalPerson");
    c.set("@R", proc::P_LegalPerson::OfContract).set("@UniKey", contract);
    Recordset rs = Open(road, c);
    TLegalPersonInfo out;
    if (rs.empty())
        return out;
    out.UniKey = rs["UniKey"].asInt32();
    out.OrgName = Q(rs["OrgName"]);
    out.BOSS = Q(rs["BOSS"]);
    return out;
}

Currency ContractClearingPrice(const TOrderRoad& road, std::int32_t contract, Currency price) {
    Call c("P_LegalPerson");
    // The price goes in through the same parameter that brings back the clearing price.
    c.set("@R", proc::P_LegalPerson::ContractPrice).set("@UniKey", contract).out("@ClearingPrice", price);
    road.conn->execute(c);
    return c.get("@ClearingPrice").asCurrency();
}

// Decides if a contract may be used for the order. Type 0 needs a balance strictly above zero,
// type 1 is measured against its credit limit, and other types are taken without a check.
TContractChoice CheckContractChoice(int contractType, Currency curBalance, Currency creditSum) {
    if (contractType == 0)
        return curBalance.units > 0 ? TContractChoice::Take : TContractChoice::NoFunds;
    // Limit plus balance rounded to whole roubles as the office's money rounds, half to even:
    // 0.50 left within the limit asks, 0.60 does not. The sum is rounded, not the balance
    // alone, so a limit with kopecks in it counts them.
    if (contractType == 1) {
        const std::int64_t sum = creditSum.units + curBalance.units;
        // Integer division truncates toward zero, and the remainder then decides the rounding. A
        // sum of 1.50 gives whole 1 and rest 5000; 1 is odd, so it becomes 2. A sum of 0.50 gives
        // whole 0, which is even and stays 0, so the operator is asked.
        std::int64_t whole = sum / 10000;
        const std::int64_t rest = sum % 10000;  // takes the sign of the sum
        if (rest > 5000 || (rest == 5000 && whole % 2 != 0))
            ++whole;
        else if (rest < -5000 || (rest == -5000 && whole % 2 != 0))
            --whole;
        if (whole <= 0)
            return TContractChoice::AskCreditLimit;
    }
    return TContractChoice::Take;
}

// The order's key goes along with the client's, so the discount figures are asked for in the
// context of this order. `found` separates an unknown client from one without a discount.
TVIPInfo LoadVIP(const TOrderRoad& road, std::int32_t vipKey, std::int32_t orderKey) {
    Call c("vip_up");
    c.set("@R", proc::vip_up::WithDiscount).set("@UniKey", vipKey).set("@Zakaz", orderKey);
    Recordset rs = Open(road, c);
    TVIPInfo out;
    if (rs.empty())
        return out;
    out.found = true;
    out.FIO = Q(rs["FIO"]);
    out.NUM = Q(rs["NUM"]);
    out.PhoneList = Q(rs["PhoneList"]);
    out.Comment = Q(rs["Comment"]);
    out.Discount = rs["Discount"].asDouble();
    out.DiscountCount = rs["DiscountCount"].asInt32();
    out.DiscountVIPKey = rs["DiscountVIPKey"].asInt32();
    // The birthday may be missing, so it is kept as an optional and not as a default date.
    out.BirthDay = rs["BirthDay"].asOptionalDateTime();
    out.StartTravelCount = rs["StartTravelCount"].asInt32();
    return out;
}

// Gives the key of the first row, or 0 when there is none. If several rows come back, the
// procedure's order decides.
std::int32_t FindVIPByNumber(const TOrderRoad& road, const QString& number) {
    Call c("vip_up");
    c.set("@R", proc::vip_up::List).set("@NUM", number.toStdString());
    Recordset rs = Open(road, c);
    return rs.empty() ? 0 : rs["UniKey"].asInt32();
}

TDiscountRule LoadVIPDiscountRule(const TOrderRoad& road, std::int32_t discountKey) {
    Call c("vip_up");
    c.set("@R", proc::vip_up::DiscountRule).set("@UniKey", discountKey);
    return RuleOf(Open(road, c));
}

TDiscountRule LoadPhoneDiscountRule(const TOrderRoad& road, std::int32_t discountKey) {
    Call c("P_DiscountPhone");
    c.set("@R", proc::P_DiscountPhone::Rule).set("@UniKey", discountKey);
    return RuleOf(Open(road, c));
}

TPhoneDiscount LoadPhoneDiscount(const TOrderRoad& road, std::int32_t phoneKey, std::int32_t orderKey) {
    TPhoneDiscount out;
    // Key 0 means no stored phone, so the database is not asked and the discount stays empty.
    if (phoneKey == 0)
        return out;
    Call c("P_DiscountPhone");
    c.set("@R", proc::P_DiscountPhone::InForce).set("@UniKey", phoneKey).set("@Zakaz", orderKey);
    Recordset rs = Open(road, c);
    if (rs.empty())
        return out;
    out.DiscountPhoneKey = rs["DiscountPhoneKey"].asInt32();
    out.DiscountCount = rs["DiscountCount"].asInt32();
    return out;
}

// Returns the first of the driver's phones whose PhoneType is 0, together with its row key. A
// driver key of zero or below gives nullopt without a query.
std::optional<TDriverPhone> DriverMobilePhone(const TOrderRoad& road, std::int32_t driver) {
    if (driver <= 0)
        return std::nullopt;
    Call c("blacklist_up");
    c.set("@R", proc::blacklist_up::Directory).set("@Driver", driver);
    Recordset rs = Open(road, c);
    for (rs.first(); !rs.eof(); rs.next())
        if (rs["PhoneType"].asInt() == 0)
            return TDriverPhone{Q(rs["NUMTEL"]), rs["UniKey"].asInt32()};
    return std::nullopt;
}

// True means the lock was granted. On false the caller does not hold it and should not call
// UnlockSMS, which sends the release without checking who took the lock.
bool LockSMS(const TOrderRoad& road, std::int32_t smsKey) {
    return LockCall(road, "P_SMS", proc::P_SMS::Lock, "@isLocked", smsKey, 1);
}
void UnlockSMS(const TOrderRoad& road, std::int32_t smsKey) {
    // The result is dropped because a release gives false by design, not as a sign of failure.
    LockCall(road, "P_SMS", proc::P_SMS::Lock, "@isLocked", smsKey, 0);
}
bool LockWebRequest(const TOrderRoad& road, std::int32_t requestKey) {
    return LockCall(road, "P_WEB", proc::P_WEB::Lock, "@isLocked", requestKey, 1);
}
void UnlockWebRequest(const TOrderRoad& road, std::int32_t requestKey) {
    LockCall(road, "P_WEB", proc::P_WEB::Lock, "@isLocked", requestKey, 0);
}
bool LockDriverPhoto(const TOrderRoad& road, std::int32_t reviewKey) {
    return LockCall(road, "P_DriversPhoto", proc::P_DriversPhoto::LockReview, "@isLock", reviewKey, 1);
}
void UnlockDriverPhoto(const TOrderRoad& road, std::int32_t reviewKey) {
    LockCall(road, "P_DriversPhoto", proc::P_DriversPhoto::LockReview, "@isLock", reviewKey, 0);
}

}  // namespace dorvik::desktop
