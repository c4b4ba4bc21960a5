// Lists of orders sent to a driver in one line: each attribute holds one item per order,
// each item followed by ";". The description of an order in such a list is built once
// here for every list.
#include "mobgate/distribution/order_lists.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

// The pre-order list and the driver's own list always show the pickup address; the free
// list only where the office shows it. A pickup time is told in each list its own way.
std::string DescribeListedOrder(const ServerProperties& p, const ReplyTexts& texts, const ZakazRecord& z,
                                ListedOrder list) {
    auto GetLngMessage = [&texts](const std::string& name) { return ReplyText(texts, name); };
    const bool driversOwn = list == ListedOrder::Own;
    std::string s;
    if ((list != ListedOrder::Free || p.JFreeShowAddressFrom) && !z.StreetFrom.empty())
        s += z.StreetFrom + " " + z.HouseFrom;
    if (p.JFreeShowPayType && z.isClearing)
        s += GetLngMessage("VOVOREZ_DRIVER_CLEARING");
    if (p.JFreeShowZoneTo)
        s += " " + (p.JParkType == ParkType::Zone ? z.NameZoneTo : z.NameGeoRegionTo);
    if (p.JFreeShowAddressTo && !z.StreetTo.empty())
        s += "-" + z.StreetTo + z.HouseTo;
    if (p.JFreeShowPrice && !z.Price.empty())
        s += "(" + z.Price + p.NationalCurrencyStr + ")";
    if (p.JFreeShowComment && !z.PLACE.empty())
        s += " " + z.PLACE;
    const std::string pickup = z.PREDV_DATETIME.IsSet() ? FormatOrderDate(z.PREDV_DATETIME)
                                                        : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR");
    if (driversOwn) {
        if (z.isPredv)
            s += " на " + pickup + " " + GetLngMessage("VOVOREZ_DISTRIBUTION") + " " +
                 (z.PREDV.IsSet() ? FormatOrderDate(z.PREDV) : pickup);
    } else if (list == ListedOrder::Predv) {
        s += " " + pickup;
    } else if (z.isPredv && z.PREDV_DATETIME.state == OrderDate::State::Valid) {
        s += " " + pickup;
    }
    s = QuoteSafe(std::move(s));
    std::erase(s, ';');
    std::erase(s, '\r');
    std::erase(s, '\n');
    return s;
}

bool OrderDistribution::SendDistributionZakazList(DriverRecord& d) {
    if (d.Socket == 0)
        return false;
    const ServerProperties& p = p_.properties;
    std::string keys, streets, geo, dateIn, taxi, cc, cft, tnc, rate, predv, disc;
    int count = 0;
    auto item = [](std::string& list, const std::string& value) {
        list += value;
        list += ';';
    };
    OrdersList& orders = Orders();
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        const ZakazRecord& z = *it;
        if (z.Driver != d.UniKey)
            continue;
        ++count;
        const ZakazTypeRecord* t = Rules().FindZakazType(z.ZAKAZ_TYPE);
        const RateRecord* r = Rules().FindRate(z.Rate);
        item(keys, std::to_string(z.UniKey));
        item(streets, DescribeListedOrder(p, p_.texts, z, ListedOrder::Own));
        item(geo, std::to_string(p.JParkType == ParkType::Zone ? z.ZoneFrom : z.GeoRegion));
        item(dateIn, p.JFreeShowDateCreate && z.DateIn.state == OrderDate::State::Valid
                         ? FormatOrderDate(z.DateIn)
                         : std::string());
        item(taxi, z.TaxiName);
        item(cc, t ? std::to_string(t->CellColor) : "16777215");
        item(cft, t ? std::to_string(t->ColorFontTrace) : "0");
        item(tnc, std::to_string(z.TaxiNameColor));
        item(rate, r ? r->RateName : std::string());
        item(predv, z.isPredv ? "1" : "0");
        item(disc, p.JFreeShowDiscount && z.isDiscount ? "1" : "0");
    }
    // The two colour keys begin with the Cyrillic Es, as the application reads them.
    AttrLine line("ZAAA");
    line.Add("ZakazUniKey", keys)
        .Add("StreetFrom", streets)
        .Add("Geo", geo)
        .Add("DateIn", dateIn)
        .Add("TaxiName", taxi)
        .Add("\u0421\u0421", cc)
        .Add("\u0421FT", cft)
        .Add("TNC", tnc)
        .Add("RateName", rate)
        .Add("ISPREDV", predv)
        .Add("DISC", disc);
    SendToDriver(d.Socket, line.Text());
    Log("JAVA: ZAAA DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(count), 1);
    return true;
}

}  // namespace mobgate
