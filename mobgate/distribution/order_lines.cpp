// Lines that tell drivers about orders: the offer (NEWZ), the free order (SNDP), the
// current order (INFZ), the previous order (INFP) and the queue place (QUEU).
#include <algorithm>

#include "database/procedures/codes/P_ZakazInfo.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Takes its own copy, because sk::TrimLeft changes the string in place; callers may pass a
// temporary or a field of a const order.
std::string TrimmedLeft(std::string s) {
    sk::TrimLeft(s);
    return s;
}

// Trimmed on the left so that no leading blank from the conversion reaches the attribute; F6 does
// the same for coordinates.
std::string F2(double v) {
    return TrimmedLeft(sk::FloatToStr2(v));
}
std::string F6(double v) {
    return TrimmedLeft(sk::FloatToStr6(v));
}

// The time of a date without the date.
std::string TimeOnly(const OrderDate& d) {
    // Null and every other state but Valid give an empty text, so a caller that adds the result
    // still sends the attribute, with nothing in it.
    if (d.state != OrderDate::State::Valid)
        return "";
    // Each part is padded to two digits: five past nine in the morning gives 09:05:00, eight
    // characters and the terminator in a buffer of sixteen.
    int y, mo, da, h, mi, s;
    db::DateTime{d.secs}.ToCivil(y, mo, da, h, mi, s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    return buf;
}

// Keeps the length and the last four characters: 12345678 becomes XXXX5678. A number shorter than
// four characters, or none at all, gives XXXX, which also keeps the subtraction from the size from
// wrapping round.
std::string MaskedCard(std::string number) {
    sk::TrimLeft(number);
    if (number.size() < 4)
        return "XXXX";
    return std::string(number.size() - 4, 'X') + number.substr(number.size() - 4);
}

}  // namespace

// Only builds the text; sending it is up to the caller. The JShow settings choose the parts, and
// most parts switched off are left out as whole attributes, where the SNDP line sends several of
// them empty.
std::string OrderDistribution::FormatNewZakazMessage(int decisionTime, const ZakazRecord& z) const {
    const ServerProperties& p = p_.properties;
    AttrLine line("NEWZ");
    line.Add("ORDER", z.UniKey);
    // A JParkType other than zero means the region's name stands for the zone's. The destination
    // below and the SNDP line make the same choice, so they have to change together.
    if (p.JShowNewZone)
        line.Add("ZoneName", p.JParkType != 0 ? z.NameGeoRegion : z.NAMEZONE);
    // Everything the driver reads about the pick-up goes into this one text, in a fixed order:
    // address, clearing mark, pre-order time, comment, rate in angle brackets, taxi name. With the
    // address, comment and rate shown it reads like "Main 5; at the gate; <City>".
    std::string street;
    if (p.JShowAddressFrom)
        street += z.StreetFrom + " " + z.HouseFrom;
    if (p.JShowNewClearing && z.isClearing)
        street += GetLngMessage("VOVOREZ_DRIVER_CLEARING");
    // A pre-order without a set time adds nothing here, whereas the SNDP, INFZ and INFP lines tell
    // the driver to check with the operator.
    if (p.JShowNewPredv && z.isPredv && z.PREDV_DATETIME.IsSet())
        street += "(" + GetLngMessage("VOVOREZ_ORDER_RESERVATION_SHORT") + " " +
                  FormatOrderDate(z.PREDV_DATETIME) + ")";
    if (p.JShowNewComment && !z.PLACE.empty())
        street += "; " + z.PLACE;
    // A rate the rules do not know is passed over, so the order is still offered, without the
    // rate's name.
    if (p.JShowNewRateName) {
        if (const RateRecord* r = Rules().FindRate(z.Rate))
            street += "; <" + r->RateName + ">";
    }
    if (p.JShowNewLPSrc)
        street += "; " + z.TaxiName;
    line.Add("StreetFrom", street);
    if (p.JShowNewClearing && z.isClearing)
        line.Add("isClearing", "1");
    line.Add("hourpay", z.hourpay);
    // Stays empty when the zone is not to be shown, so the price branch can put it in front of the
    // address without asking the setting again.
    const std::string to =
        p.JShowNewZoneTo ? (p.JParkType != 0 ? z.NameGeoRegionTo : z.NameZoneTo) : std::string();
    // With the price shown the driver gets the whole destination: zone North, street Main and
    // house 5 give "North Main 5", and without a zone "Main 5". Otherwise he gets the zone alone,
    // and with both settings off there is no StreetTo at all.
    if (p.JShowPrice) {
        line.Add("StreetTo", to + (to.empty() ? "" : " ") + z.StreetTo + " " + z.HouseTo);
        line.Add("Price", z.Price);
    } else if (p.JShowNewZoneTo) {
        line.Add("StreetTo", to);
    }
    if (p.JShowDiscount && z.isDiscount)
        line.Add("DISC", "1");
    line.Add("TS", decisionTime);
    if (const ZakazTypeRecord* t = Rules().FindZakazType(z.ZAKAZ_TYPE)) {
        line.Add("CC", t->CellColor);
        line.Add("CFT", t->ColorFontTrace);
    }
    return line.Text();
}

// Free orders have their own JFreeShow settings, apart from those of the offer. Geo, DateIn,
// TaxiName, TNC and RateName are sent even when switched off, with an empty value; only DISC is
// left out.
std::string OrderDistribution::FormatSndpMessage(const ZakazRecord& z) const {
    const ServerProperties& p = p_.properties;
    std::string s;
    if (p.JFreeShowAddressFrom && !z.StreetFrom.empty())
        s += z.StreetFrom + " " + z.HouseFrom;
    if (p.JFreeShowPayType && z.isClearing)
        s += GetLngMessage("VOVOREZ_DRIVER_CLEARING");
    if (p.JFreeShowZoneTo)
        s += " " + (p.JParkType != 0 ? z.NameGeoRegionTo : z.NameZoneTo);
    if (p.JFreeShowAddressTo && !z.StreetTo.empty())
        s += "-" + z.StreetTo + z.HouseTo;
    if (p.JFreeShowPrice && !z.Price.empty())
        s += "(" + z.Price + p.NationalCurrencyStr + ")";
    if (p.JFreeShowComment && !z.PLACE.empty())
        s += " " + z.PLACE;
    if (z.isPredv)
        s += " " + (z.PREDV_DATETIME.IsSet() ? FormatOrderDate(z.PREDV_DATETIME)
                                             : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR"));
    // The cleaning runs once over the finished text, so it covers the address, comment, price and
    // localized words alike. A piece added after this point would miss it.
    s = QuoteSafe(std::move(s));
    std::erase(s, ';');
    AttrLine line("SNDP");
    line.Add("ZakazUniKey", z.UniKey);
    line.Add("StreetFrom", s);
    // Carries the key of the region or zone, not its name as in the offer's ZoneName.
    line.Add("Geo",
             p.JFreeShowZone ? std::to_string(p.JParkType != 0 ? z.GeoRegion : z.ZoneFrom) : std::string());
    line.Add("DateIn", p.JFreeShowDateCreate && z.DateIn.state == OrderDate::State::Valid
                           ? FormatOrderDate(z.DateIn)
                           : std::string());
    line.Add("TaxiName", p.JFreeShowLPSrc ? z.TaxiName : std::string());
    line.Add("TNC", p.JFreeShowLPSrc ? std::to_string(z.TaxiNameColor) : std::string());
    if (p.JFreeShowDiscount && z.isDiscount)
        line.Add("DISC", "1");
    // Null both when the setting is off and when the rate is unknown; either way RateName goes out
    // empty.
    const RateRecord* rate = p.JFreeShowRateName ? Rules().FindRate(z.Rate) : nullptr;
    line.Add("RateName", rate ? rate->RateName : std::string());
    line.Add("ISPREDV", z.isPredv ? "1" : "0");
    return line.Text();
}

namespace {

// The order's rate and the client's card, as the taximeter of the driver's application
// counts the price by them.
void AddRateAttributes(AttrLine& line, const ZakazRecord& z, const RateRecord& t) {
    // A key above zero means the order has a client card. The sums, the cash flag and the masked
    // number also need the rate to allow showing the card; the discount and the card's key go with
    // the card alone.
    const bool card = z.Card > 0;
    const bool shownCard = card && t.isShowClientCard;
    // These three helpers leave an attribute out rather than send a zero, so a missing attribute
    // stands for zero, a negative number or an unset flag.
    auto money = [&](const char* k, double v) {
        if (v > 0)
            line.Add(k, F2(v));
    };
    auto positive = [&](const char* k, int v) {
        if (v > 0)
            line.Add(k, v);
    };
    auto flag = [&](const char* k, bool on) {
        if (on)
            line.Add(k, "1");
    };
    line.Add("RKEY", z.Rate);
    if (shownCard)
        money("CSUM", z.CardSum);
    if (shownCard)
        money("CABA", z.CardActiveBalance);
    flag("CHCA", shownCard && z.CardisHasCash);
    if (shownCard)
        line.Add("CNUM", MaskedCard(z.CardNumber));
    if (card)
        money("CDIS", z.CardDiscount);
    if (card)
        line.Add("CKEY", z.Card);
    line.Add("ZakazRate", t.RateName);
    money("PriceStop", t.StopPrice);
    money("TKI", t.KmIncluded);
    money("TMI", t.JMinPrice);
    positive("TOPEKB", t.OrderPlaceEnterKmBegin);
    money("TPL", t.PriceLanding);
    money("TOKHP", t.OneKmHourPrice);
    money("THP", t.HourPrice);
    money("TMHP", t.MinHourPrice);
    flag("TAST", t.isAutoStartGPS);
    // Zero is a real value here and is sent; only negative numbers mean unset, which is why the
    // helper for positive numbers does not fit.
    if (t.TaximeterStartZakazPlaceBegin > -1)
        line.Add("TSZPB", t.TaximeterStartZakazPlaceBegin);
    positive("TLST", t.GPSLimitSpeedTo);
    positive("TLTT", t.GPSLimitTimeTo);
    positive("TLSF", t.GPSLimitSpeedFrom);
    positive("TLTF", t.GPSLimitTimeFrom);
    positive("TNST", t.GPSNoSatTime);
    positive("PRT", t.PriceRoundType);
    positive("PRM", t.PriceRoundMethod);
    // A negative rounding value is sent as well; only zero leaves it out.
    if (t.PriceRoundValue != 0)
        line.Add("PRV", t.PriceRoundValue);
    // The rate's count goes before the order's own: 3 and 5 send 3, 0 and 5 send 5, and two zeros
    // send nothing.
    if (t.OSCOUNT > 0 || z.OtherServiceCount > 0)
        line.Add("OSCOUNT", t.OSCOUNT > 0 ? t.OSCOUNT : z.OtherServiceCount);
    positive("OECOUNT", t.OrderExitTypeCount);
    flag("TECC", t.isEnterClientCard);
    flag("TSDI", t.isShowDiscount);
    flag("TSCC", t.isShowClientCard);
    flag("TRIC", t.RecalcInterCity);
    positive("TSGPXCT", t.isTaximeterStartGPXCalcType);
    positive("TSRAD", t.ClientRadiusTaximeterStart);
    if (z.isTaximeter && !t.GPXR.empty())
        line.Add("GPXR", t.GPXR);
    // The price of a clearing order is held back unless its rate allows showing it; the INFP line
    // keeps the same rule.
    if (!z.isClearing || t.isClearingShowPrice)
        line.Add("Price", TrimmedLeft(z.Price));
}

// The discounts, the full price and the organisation that pays.
void AddDiscountAttributes(AttrLine& line, const ZakazRecord& z) {
    // Here DISC tells isDiscountNS and DISS tells isDiscount, and both may be sent. In the NEWZ
    // and SNDP lines DISC tells isDiscount, so the name cannot be read alike across the lines.
    if (z.isDiscountNS)
        line.Add("DISC", "1");
    if (z.isDiscount)
        line.Add("DISS", "1");
    if (z.isDiscountNS || z.isDiscount) {
        // One figure is sent, and the percent wins: a discount of 50 with a percent of 10 sends
        // DPER for the 10 and no DSUM. The limit below does not depend on either.
        if (z.Discount > 0 || z.DiscountPercent > 0) {
            line.Add("DS", z.DiscountString);
            if (z.DiscountPercent > 0)
                line.AddSpaced("DPER", F2(z.DiscountPercent));
            else
                line.AddSpaced("DSUM", F2(z.Discount));
        }
        if (z.DiscountLimit > 0)
            line.AddSpaced("DLIM", F2(z.DiscountLimit));
    }
    if (z.PriceFull > 0)
        line.Add("PIFU", F2(z.PriceFull));
    if (!z.OrgName.empty())
        line.Add("OrgName", z.OrgName);
}

// The hourly payment's times and kilometres.
void AddHourPayAttributes(AttrLine& line, const ZakazRecord& z, bool kmHourPay) {
    // The first attribute is the server's setting and is always sent; the times and the kilometres
    // follow from the order, each by a condition of its own.
    line.Add("IsKmHourPay", kmHourPay ? "1" : "0");
    if (z.hourpay > 0) {
        line.Add("DateBeginHourPay", TimeOnly(z.DateBeginHourPay));
        line.Add("DateEndHourPay", TimeOnly(z.DateEndHourPay));
    }
    if (z.isKmEnabled) {
        line.Add("KmEndHourPay", z.KmEndHourPay);
        line.Add("KmBeginHourPay", z.KmBeginHourPay);
    }
}

}  // namespace

// False means only that the driver has no session and nothing was sent. A driver without an order
// still gets a line, and the result is true.
bool OrderDistribution::SendDriverZakazInfo(DriverRecord& d) {
    if (d.Socket == 0)
        return false;
    const std::string key = std::to_string(d.UniKey);
    if (d.ActiveZakaz == 0) {
        Log("JAVA: INFZ no orders DRIVER=" + key, 1);
        SendToDriver(d.Socket, "INFZ ZakazState=\"100\"");
        return true;
    }
    const ZakazRecord* z = Orders().Find(d.ActiveZakaz);
    // The driver points at an order the cache no longer holds. Both of his order fields are
    // cleared and the indexes told, or they would go on counting him as its holder; the bare INFZ
    // then answers him.
    if (!z) {
        Log("JAVA: INFZ order not exist DRIVER=" + key + " OK" + std::to_string(d.ActiveZakaz), 1);
        d.ActiveZakaz = 0;
        d.OfferedZakaz = 0;
        indexes_->HeldChanged();
        SendToDriver(d.Socket, "INFZ");
        return true;
    }
    // May be null for an unknown rate. The line then goes without the rate's attributes, Price
    // among them, and the trace leaves out the discount and the card.
    const RateRecord* t = Rules().FindRate(z->Rate);
    AttrLine line("INFZ");
    // The '^' is the same character InfzTrace hands to QuoteSafe, so the two have to be changed
    // together.
    line.Add("FullTrace", InfzTrace(*z, t), '^');
    if (z->isComplexEnabled)
        line.Add("isCE", "1");
    // The latitude decides for both coordinates: at zero neither is sent.
    if (z->LatFrom > 0) {
        line.Add("LatF", F6(z->LatFrom));
        line.Add("LonF", F6(z->LonFrom));
    }
    if (!z->TaxiName.empty())
        line.Add("TaxiName", z->TaxiName);
    if (z->TIMETOCLIENT > 0)
        line.Add("TTCL", z->TIMETOCLIENT);
    if (t)
        AddRateAttributes(line, *z, *t);
    AddInfzOrder(line, *z);
    AddDiscountAttributes(line, *z);
    AddHourPayAttributes(line, *z, p_.properties.IsKmHourPay);
    line.Add("UniKey", z->UniKey);
    Log("JAVA: INFZ DRIVER=" + key + " OK=" + std::to_string(z->UniKey), 1);
    SendToDriver(d.Socket, line.Text());
    return true;
}

std::string OrderDistribution::InfzTrace(const ZakazRecord& z, const RateRecord* t) const {
    const ServerProperties& p = p_.properties;
    const std::string discount = GetLngMessage("VOVOREZ_DISCOUNT");
    std::string trace = QuoteSafe(z.FullTrace, '^');
    if (p.JShowComment && !z.PLACE.empty())
        trace += "\\" + QuoteSafe(z.PLACE, '^');
    if (z.isClearing)
        trace += GetLngMessage("VOVOREZ_DRIVER_CLEARING");
    if (t && t->isShowDiscount) {
        // The two kinds of discount exclude each other in the trace, with isDiscountNS first,
        // although the attributes may tell both.
        if (z.isDiscountNS) {
            trace += "(" + discount + " <" + z.DiscountString + ">)";
        } else if (z.isDiscount) {
            if (z.Discount > 0)
                trace += "(" + discount + " " + F2(z.Discount) + ")";
            // A card with its own discount displaces the order's percent: with a percent of 10 and
            // a card discount of 5 only the card's part below can show a figure, the 5. The fixed
            // sum above is not affected.
            if (z.DiscountPercent > 0 && (z.Card == 0 || z.CardDiscount == 0))
                trace += "(" + discount + " " + F2(z.DiscountPercent) + "%)";
        }
    }
    if (t && t->isShowClientCard && z.Card > 0) {
        trace += "{" + GetLngMessage("VOVOREZ_CLIENT_CARD");
        if (z.CardDiscount > 0)
            trace += "-" + F2(z.CardDiscount) + "%";
        trace += "}";
    }
    // The phone in the trace and the Phone attribute hang on two separate settings, so either may
    // be sent without the other.
    if (!z.Phone.empty() && p.JSendPhoneComment)
        trace += " " + z.Phone;
    return trace;
}

void OrderDistribution::AddInfzOrder(AttrLine& line, const ZakazRecord& z) const {
    const ServerProperties& p = p_.properties;
    // The same attribute carries 100 when the driver has no order; here it is the order's current
    // state.
    line.Add("ZakazState", z.ZAKAZPLACE);
    line.Add("StreetFrom", z.StreetFrom);
    line.Add("StreetTo", z.StreetTo);
    line.Add("hourpay", z.hourpay);
    line.Add("isKmEnabled", z.isKmEnabled ? "1" : "0");
    line.Add("isTaximeter", z.isTaximeter ? "1" : "0");
    if (!z.HouseFrom.empty())
        line.Add("HouseFrom", z.HouseFrom, '^');
    // When the name may not be shown, the driver gets a plain "yes" in its place, so he still
    // learns that the order has one.
    if (!z.VIPFIO.empty())
        line.Add("VIPFIO", p.JShowVIPFIO ? z.VIPFIO : std::string("да"));
    if (!z.Phone.empty() && p.JSendPhone)
        line.Add("Phone", z.Phone);
    // Always present, and empty for an order that is not a pre-order; the INFP line leaves it out
    // in that case.
    if (!z.isPredv)
        line.Add("PREDV", "");
    else
        line.Add("PREDV", z.PREDV_DATETIME.IsSet() ? FormatOrderDate(z.PREDV_DATETIME)
                                                   : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR"));
    // DateBegin must be valid, while the two dates after it need only not be null, so for them
    // FormatOrderDate also meets dates in other states.
    if (z.DateBegin.state == OrderDate::State::Valid)
        line.Add("DateBegin", FormatOrderDate(z.DateBegin));
    if (z.DateTaxiWait.state != OrderDate::State::Null)
        line.Add("DateTaxiWait", FormatOrderDate(z.DateTaxiWait));
    if (z.DateTaxiGo.state != OrderDate::State::Null)
        line.Add("DateTaxiGo", FormatOrderDate(z.DateTaxiGo));
}

// Works in two database reads, the key of the last closed order and then its row, because a closed
// order need not be in the cache. False when the setting is off, there is no session, a read fails
// or no such order exists.
bool OrderDistribution::SendDriverPrevZakazInfo(DriverRecord& d) {
    const ServerProperties& p = p_.properties;
    if (!p.JShowPrevZakaz || d.Socket == 0)
        return false;
    int key = 0;
    const bool ok = sk::Sql().RunLoader("SendDriverPrevZakazInfo", "SQL: ", [&](db::Connection& c) {
        key = ReadLastClosedOrder(c, d.UniKey);
    });
    if (!ok || key == 0)
        return false;
    ZakazRecord z;
    // The key must be set before the call: it tells GetNewZakazFromDataBase which order to read
    // into the record.
    z.UniKey = key;
    if (GetNewZakazFromDataBase(&z) == 0)
        return false;
    return SendDriverPrevZakazLine(d, z);
}

// Checks neither the session nor JShowPrevZakaz, which are the caller's to check as
// SendDriverPrevZakazInfo does, and always returns true.
bool OrderDistribution::SendDriverPrevZakazLine(DriverRecord& d, const ZakazRecord& z) {
    const ServerProperties& p = p_.properties;
    Log("JAVA: INFP DRIVER=" + std::to_string(d.UniKey) + " reservation order", 1);
    const RateRecord* t = Rules().FindRate(z.Rate);
    std::string trace = QuoteSafe(z.FullTrace, '^');
    if (p.JShowComment && !z.PLACE.empty())
        trace += "\\" + QuoteSafe(z.PLACE, '^');
    // Depends on the order alone; the current order's trace also asks whether the rate shows
    // discounts.
    if (z.isDiscount)
        trace += "(" + GetLngMessage("VOVOREZ_DISCOUNT") + " " + z.DiscountString + ")";
    if (z.isClearing)
        trace += GetLngMessage("VOVOREZ_DRIVER_CLEARING");
    AttrLine line("INFP");
    line.Add("FullTrace", trace, '^');
    if (t) {
        line.Add("PrevZakazRate", t->RateName);
        if (!z.isClearing || t->isClearingShowPrice)
            line.Add("PrevPrice", TrimmedLeft(z.Price));
    }
    line.Add("PrevHourpay", z.hourpay);
    line.Add("OTKAZCLIENTA", z.OTKAZCLIENTA);
    line.Add("PrevFines", z.Fines);
    // Sent even when zero, unlike the full price below.
    line.Add("PrevDebt", F2(z.Debt));
    if (!z.VIPFIO.empty())
        line.Add("VIPFIO", p.JShowVIPFIO ? z.VIPFIO : std::string("да"));
    if (z.isDiscount)
        line.Add("DS", z.DiscountString);
    if (z.PriceFull > 0)
        line.Add("PF", F2(z.PriceFull));
    if (!z.Phone.empty() && p.JSendPhone)
        line.Add("Phone", z.Phone);
    if (!z.OrgName.empty())
        line.Add("OrgName", z.OrgName);
    if (z.isPredv)
        line.Add("PREDV", z.PREDV_DATETIME.IsSet() ? FormatOrderDate(z.PREDV_DATETIME)
                                                   : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR"));
    line.Add("PrevIsKmEnabled", z.isKmEnabled ? "1" : "0");
    if (z.hourpay > 0) {
        line.Add("DateBeginHourPay", TimeOnly(z.DateBeginHourPay));
        line.Add("DateEndHourPay", TimeOnly(z.DateEndHourPay));
    }
    if (z.isKmEnabled) {
        line.Add("KmEndHourPay", z.KmEndHourPay);
        line.Add("KmBeginHourPay", z.KmBeginHourPay);
    }
    // JSON is full of double quotes, so this value is given the single quote in place of the
    // default.
    if (!z.OrderDetailJSON.empty())
        line.Add("ODJSON", z.OrderDetailJSON, '\'');
    SendToDriver(d.Socket, line.Text());
    return true;
}

}  // namespace mobgate
