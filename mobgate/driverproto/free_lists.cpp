// The free orders and pre-orders a driver may take: each answer is one line whose
// attributes are lists, one item per listed order, built from the caches alone; the
// database is only asked whether it is there, so a driver is never offered an order the
// office cannot hand over.
#include "mobgate/driverproto/free_lists.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/distribution/order_lists.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace {

// One attribute of a list line: an item per listed order, each closed by ";".
struct ListAttr {
    const char* key;
    std::string items;
    void Add(const std::string& value) {
        items += value;
        items += ';';
    }
};

std::string ListLine(const char* command, const std::vector<ListAttr>& attrs) {
    AttrLine line(command);
    for (const auto& a : attrs) line.Add(a.key, a.items);
    return line.Text();
}

std::string Coordinate(double value) {
    return value == 0 ? "0" : sk::FloatToStr6(value);
}

}  // namespace

std::string FreeOrderLists::FreeZakazListLine(const DriverRecord& d, bool clearingOnly, int& count) {
    // Read once: the loops below ask it for every driver or order.
    const OrderRules& rules = *rules_;
    const ServerProperties& p = properties_;
    std::vector<ListAttr> a{{"ZakazUniKey", {}}, {"StreetFrom", {}}, {"Geo", {}},     {"DateIn", {}},
                            {"TaxiName", {}},    {"RateName", {}},   {"ISPREDV", {}}, {"TNC", {}},
                            {"CC", {}},          {"CFT", {}},        {"LAT", {}},     {"DISC", {}},
                            {"LON", {}}};
    count = 0;
    OrdersList& orders = *orders_;
    const OrderExchange& exchange = *exchange_;
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        const ZakazRecord& z = *it;
        if (z.Driver != 0)
            continue;
        if (clearingOnly && !z.isClearing)
            continue;
        if (z.ZAKAZPLACE != proc::ZakazPlace::Search && z.ZAKAZPLACE != proc::ZakazPlace::Distribution)
            continue;
        if (z.isOwn && z.ZembaKey != 0 && exchange.LocksOwnOrders(z.ZembaExchange))
            continue;
        const ZakazDistributionRecord* found = rules.GetZakazDistribution(z.CircleNumber, z.ZAKAZ_TYPE);
        const ZakazDistributionRecord& R = found ? *found : rules.DefaultCircle();
        // An order in distribution shows among the free ones only where its circle says
        // so (or to the drivers it was offered to, when they work from the offers window).
        bool fanOut = p.JClientMainWindow == NewOrderNotice::DialogAndFreeList ||
                      p.JClientMainWindow == NewOrderNotice::FreeListOnly;
        if (z.ZAKAZPLACE == proc::ZakazPlace::Distribution) {
            if (p.JClientMainWindow == NewOrderNotice::DialogAndFreeList && !R.JShowAsFree)
                continue;
            if (p.JClientMainWindow == NewOrderNotice::FreeListOnly && !R.JShowAsFree &&
                !z.OfferedDrivers.Contains(d.UniKey))
                continue;
            fanOut = p.JClientMainWindow == NewOrderNotice::DialogAndFreeList;
        }
        if (fanOut) {
            if (p.JFreeZakaz == FreeOrders::InZone && d.Zone != z.ZoneFrom)
                continue;
            if (p.JFreeZakaz == FreeOrders::InGeoRegion && d.GeoRegion != z.GeoRegion)
                continue;
        }
        const RateRecord* rate = rules.FindRate(z.Rate);
        if (z.isTaximeter && rate && rate->isCheckGPSExists && (d.ClientType != 5 || d.Position.Lat == 0))
            continue;
        if (!rules.IsCarMeetsRequirements(z.UniKey, d.Car))
            continue;
        const ZakazTypeRecord* type = rules.FindZakazType(z.ZAKAZ_TYPE);
        const bool tc = type && type->JShowFreeZakazTC;
        const bool typeFits = d.CarType == z.ZAKAZ_TYPE ||
                              (z.ZAKAZPLACE == proc::ZakazPlace::Distribution && R.JSendToZTAnalogAdd &&
                               lists_.IsCarTypeAnalogAdd(R.UniKey, d.CarType)) ||
                              (tc && (R.JSendToZTAnalog || z.ZAKAZPLACE == proc::ZakazPlace::Search) &&
                               rules.IsCarTypeAnalog(z.ZAKAZ_TYPE, d.CarType));
        if (!typeFits)
            continue;

        ++count;
        a[0].Add(std::to_string(z.UniKey));
        a[1].Add(DescribeListedOrder(p, texts_, z, ListedOrder::Free));
        a[2].Add(
            std::to_string(p.JFreeShowZone ? (p.JParkType == ParkType::Zone ? z.ZoneFrom : z.GeoRegion) : 0));
        a[3].Add(p.JFreeShowDateCreate && z.DateIn.state == OrderDate::State::Valid
                     ? FormatOrderDate(z.DateIn)
                     : std::string());
        a[4].Add(p.JFreeShowLPSrc ? z.TaxiName : "-");
        a[5].Add(p.JFreeShowRateName && rate ? rate->RateName : std::string());
        a[6].Add(z.isPredv ? "1" : "0");
        a[7].Add(p.JFreeShowLPSrc && z.TaxiNameColor != 0 ? std::to_string(z.TaxiNameColor) : std::string());
        a[8].Add(type ? std::to_string(type->CellColor) : "16777215");
        a[9].Add(type ? std::to_string(type->ColorFontTrace) : "0");
        a[10].Add(Coordinate(z.LatFrom));
        a[11].Add(p.JFreeShowDiscount && z.isDiscount ? "1" : "0");
        a[12].Add(Coordinate(z.LonFrom));
    }
    return ListLine("FREE", a);
}

std::string FreeOrderLists::FreePredvZakazLine(const DriverRecord& d, bool clearingOnly, int& count) {
    // Read once: the loops below ask it for every driver or order.
    const OrderRules& rules = *rules_;
    const ServerProperties& p = properties_;
    std::vector<ListAttr> a{{"ZakazUniKey", {}}, {"StreetFrom", {}}, {"Geo", {}}, {"DateIn", {}},
                            {"TaxiName", {}},    {"CC", {}},         {"CFT", {}}, {"TNC", {}},
                            {"RateName", {}},    {"DISC", {}}};
    count = 0;
    OrdersList& orders = *orders_;
    const OrderExchange& exchange = *exchange_;
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        const ZakazRecord& z = *it;
        if (z.Driver != 0)
            continue;
        if (clearingOnly && !z.isClearing)
            continue;
        if (z.ZAKAZPLACE != proc::ZakazPlace::OnTimer || !z.isPredv)
            continue;
        if (z.isOwn && z.ZembaKey != 0 && exchange.LocksOwnOrders(z.ZembaExchange))
            continue;
        if (!rules.IsCarMeetsRequirements(z.UniKey, d.Car))
            continue;
        const ZakazTypeRecord* type = rules.FindZakazType(z.ZAKAZ_TYPE);
        if (d.CarType != z.ZAKAZ_TYPE &&
            !(type && type->JShowFreeZakazTC && rules.IsCarTypeAnalog(z.ZAKAZ_TYPE, d.CarType)))
            continue;

        ++count;
        const RateRecord* rate = rules.FindRate(z.Rate);
        a[0].Add(std::to_string(z.UniKey));
        a[1].Add(DescribeListedOrder(p, texts_, z, ListedOrder::Predv));
        // Without zones shown the attribute stays empty rather than holding zeros.
        if (p.JFreeShowZone)
            a[2].Add(std::to_string(p.JParkType == ParkType::Zone ? z.ZoneFrom : z.GeoRegion));
        a[3].Add(p.JFreeShowDateCreate && z.DateIn.state == OrderDate::State::Valid
                     ? FormatOrderDate(z.DateIn)
                     : std::string());
        a[4].Add(p.JFreeShowLPSrc ? z.TaxiName : "-");
        a[5].Add(type ? std::to_string(type->CellColor) : "16777215");
        a[6].Add(type ? std::to_string(type->ColorFontTrace) : "0");
        a[7].Add(p.JFreeShowLPSrc && z.TaxiNameColor != 0 ? std::to_string(z.TaxiNameColor) : std::string());
        a[8].Add(p.JFreeShowRateName && rate ? rate->RateName : std::string());
        a[9].Add(p.JFreeShowDiscount && z.isDiscount ? "1" : "0");
    }
    return ListLine("ZPPP", a);
}

bool FreeOrderLists::SendFreeZakazList(DriverRecord& d) {
    const ServerProperties& p = properties_;
    if (p.JFreeZakaz == FreeOrders::Nobody && p.JClientMainWindow == NewOrderNotice::DialogAndFreeList)
        return false;
    // A driver gone by the time his request is handled is told nothing.
    if (d.Socket == 0)
        return false;
    bool clearingOnly = false;
    if (!orderSteps_.CheckDriverCanGetZakaz(d, true)) {
        if (!d.ControlBalanceClearing) {
            port_.QueueLine(d.Socket, "FREE");
            return false;
        }
        clearingOnly = true;
    }
    sk::SqlConnectionSlot* slot = sk::Sql().SqlMainConnection();
    if (!slot)
        return false;
    if (!sk::Sql().SqlEnsureConnected(slot)) {
        notices_.SendDriverMessage(d.UniKey, Text("VOVOREZ_SERVER_IS_UNAVAILABLE"), true, false, "");
        return false;
    }
    int count = 0;
    port_.QueueLine(d.Socket, FreeZakazListLine(d, clearingOnly, count));
    port_.Log("JAVA: FREE ORDERS LIST DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(count),
              1);
    return true;
}

// Unlike the free list, a pre-order is reserved for later: the driver's free state, his
// current orders and his car do not matter here.
bool FreeOrderLists::SendFreePredvZakaz(DriverRecord& d) {
    const ServerProperties& p = properties_;
    if (d.Socket == 0 || p.JFreeZakaz == FreeOrders::Nobody)
        return false;
    const std::string cannot = Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    auto refuse = [&](const std::string& text, bool reply) {
        notices_.SendDriverMessage(d.UniKey, text, reply, false, "");
        return false;
    };
    if (!p.JShowPredvList)
        return refuse(Text("VOVOREZ_ORDER_RESERVATION_DISTRICT"), true);
    const bool clearingOnly = !CheckDriverBalance(d);
    if (clearingOnly && !d.ControlBalanceClearing)
        return refuse(cannot + Text("VOVOREZ_DRIVER_CHECK_BALANCE"), true);
    if (d.isBan)
        return refuse(cannot + Text("VOVOREZ_DRIVER_IS_BAN"), true);
    if (d.v_date_end_valid && dorvik::db::Now() >= d.v_date_end)
        return refuse(cannot + Text("VOVOREZ_DRIVER_IS_OVERDUE"), true);
    if (const PhotoCheck v = orderSteps_.CheckDriverPhotoAccept(d); v != PhotoCheck::Passed) {
        port_.Log("JAVA: DRIVER=" + std::to_string(d.UniKey) + " SendFreePredvZakaz PhotoAccept fail " +
                      std::to_string(static_cast<int>(v)),
                  1);
        if (v == PhotoCheck::Rejected)
            return refuse(cannot + Text("VOVOREZ_PHOTO_REJECT"), false);
        if (v == PhotoCheck::Expired)
            return refuse(cannot + Text("VOVOREZ_PHOTO_REQUIRES"), false);
        return false;
    }
    sk::SqlConnectionSlot* slot = sk::Sql().SqlMainConnection();
    if (!slot || !sk::Sql().SqlEnsureConnected(slot))
        return false;
    int count = 0;
    port_.QueueLine(d.Socket, FreePredvZakazLine(d, clearingOnly, count));
    port_.Log("JAVA: ZPPP DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(count), 1);
    return true;
}

bool FreeOrderLists::CmdFREE(sk::ConnId, DriverRecord* d, const std::string&) {
    SendFreeZakazList(*d);
    return true;
}

bool FreeOrderLists::CmdZPPP(sk::ConnId, DriverRecord* d, const std::string&) {
    SendFreePredvZakaz(*d);
    return true;
}

}  // namespace mobgate
