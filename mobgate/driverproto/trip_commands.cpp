// The trip of a driver's order from the first state to the closing price: the states he
// sets (SETS) and the price (SETP), the odometer (ODOM), the way the order is paid (HOUZ,
// KMZZ) and the time he promises to the client (SETT). A line with a mobile key is
// confirmed (CONF) whatever became of it.
#include <cstdlib>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_SMS_Ptr.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/trip_commands.h"
#include "mobgate/frame/lines.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The C conversions the application's numbers are read with: leading digits, else 0.
int Num(const std::string& text) {
    return std::atoi(text.c_str());
}

// A price text as the database takes it: a number, or nothing.
db::Value PriceValue(const std::string& text) {
    if (text.empty())
        return db::Value();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number, so "abc" becomes null and not a
    // price of 0, while "12abc" still gives 12.
    if (end == text.c_str())
        return db::Value();
    return db::Value(db::Currency::FromDouble(v));
}

// The database keeps an order's price in ten-thousandths: what a driver's price in the
// 32-bit float of the protocol becomes.
db::Value PriceOf(float price) {
    // The float passes through its text with eight decimals before it becomes a currency value.
    return db::Value(db::Currency::FromDouble(std::stod(sk::FloatToStr8(price))));
}

}  // namespace

void TripCommands::Confirm(sk::ConnId socket, const std::string& mk) {
    port_.QueueLine(socket, AttrLine("CONF").Add("MK", mk).Text());
}

// The text follows the driver's number directly, so callers begin it with a blank.
void TripCommands::DriverLog(const DriverRecord& d, const std::string& text) {
    port_.Log("JAVA: DRIVER=" + std::to_string(d.UniKey) + text, 1);
}

// Picks the order by KEY, or the driver's active order, and then takes one of two ways. An order
// missing from the cache is left to the database with what the line says. A cached one is first
// checked against its reservation time, then changed in memory, written, and shown to the driver
// again.
bool TripCommands::CmdSETS(sk::ConnId socket, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    const std::string mk = sk::GetAttrValue(line, "MK");
    std::string stateText = sk::GetAttrValue(line, "ZakazPlace");
    if (stateText.empty())
        stateText = "0";
    const int state = Num(stateText);
    const std::string oet = sk::GetAttrValue(line, "OET");
    // The exit type counts with the client's refusal alone; for other states it stays 0, which
    // keeps @OrderExitType out of the command.
    const int exitType = state == proc::ZakazPlace::ClientRefused && !oet.empty() ? Num(oet) : 0;
    std::string price = sk::GetAttrValue(line, "PRICE"), priceFull = sk::GetAttrValue(line, "PRICEFULL");
    const std::string keyText = sk::GetAttrValue(line, "KEY");
    const std::string da = sk::GetAttrValue(line, "DA");
    sk::TrimLeft(price);
    sk::TrimLeft(priceFull);
    // A missing KEY, or one without leading digits, reads as 0 and means the active order.
    int key = Num(keyText);
    if (key == 0)
        key = d.ActiveZakaz;
    ZakazRecord* z = orders_->Find(key);
    if (!z) {
        // The active order itself is no longer cached, so the driver's references to it are
        // dropped and later commands don't look for it again.
        if (key == d.ActiveZakaz)
            d.ActiveZakaz = d.OfferedZakaz = 0;
        // Without a mobile key a line for an uncached order ends here: nothing is written and
        // nothing confirmed.
        if (mk.empty())
            return true;
        db::Call c = DriversActions(proc::P_Drivers_Actions::SetOrderState);
        c.set("@ZakazPlace", state).set("@Zakaz", key).set("@Driver", d.UniKey);
        // There is no cached record to check for taximeter or discount, so the prices go on as the
        // application gave them.
        if (!price.empty())
            c.set("@Price", PriceValue(price));
        if (!priceFull.empty())
            c.set("@PriceFull", PriceValue(priceFull));
        if (exitType > 0)
            c.set("@OrderExitType", exitType);
        // DA is used on this way only. A text that does not parse leaves @time out, and the state
        // is still written.
        if (!da.empty()) {
            if (auto when = db::DateTime::Parse(da))
                c.set("@time", *when);
        }
        c.set("@MobileKey", DriverColumnText(d.ClientType, mk, kMobileKeyChars));
        SendCommand(std::move(c));
        DriverLog(d, " SETS FROM CACHE OK=" + keyText + " P=" + price + " ZS=" + stateText +
                         " PF=" + priceFull + " DA=" + da);
        Confirm(socket, mk);
        return true;
    }
    if (z->isPredv) {
        for (const auto& st : places_) {
            if (st.ZPLACE != state || st.PredvInterval <= 0)
                continue;
            // An order reserved for 12:00 with a PredvInterval of 1800 seconds may take this state
            // from 11:30 on. At 11:29:59 the driver gets a message naming 11:30, and neither the
            // cache nor the database is touched.
            const std::int64_t earliest = z->PREDV_DATETIME.secs - st.PredvInterval;
            if (z->PREDV_DATETIME.IsSet() && NowSecs() < earliest) {
                DriverLog(d, " SETS ORDERKEY=" + std::to_string(z->UniKey) + " FAILED - PREDV");
                notices_.QueueDriverMessage(
                    Text("VOVOREZ_ORDER_RESERVATION_STATE_REJECT") + " " +
                        FormatOrderDate(OrderDate{OrderDate::State::Valid, earliest}, true),
                    0, d.UniKey, true, true, "");
                Confirm(socket, mk);
                return true;
            }
            // The first entry that matches the state and has an interval decides; later ones are
            // not looked at.
            break;
        }
    }
    // Without a mobile key a line can change the active order and no other.
    if (z->UniKey != d.ActiveZakaz && mk.empty())
        return true;
    // Only an order this driver holds changes; the application is still confirmed.
    if (z->Driver == d.UniKey) {
        z->ZAKAZPLACE = state;
        // CmdSETP refuses a price while this flag is set, so a state set here also opens the way
        // for the price.
        z->isInCircle = false;
    }
    db::Call c = DriversActions(proc::P_Drivers_Actions::SetOrderState);
    c.set("@ZakazPlace", state).set("@Zakaz", z->UniKey).set("@Driver", d.UniKey);
    if (exitType > 0)
        c.set("@OrderExitType", exitType);
    // A price goes along only when a taximeter order is closed. If the order has a discount and
    // the driver may not enter prices (JEnterPrice), PRICE alone is not enough: PRICEFULL must
    // have come too.
    if (z->isTaximeter && state == proc::ZakazPlace::Closed && !price.empty() &&
        (d.JEnterPrice || !z->isDiscount || !priceFull.empty())) {
        const double pv = std::atof(price.c_str()), pf = std::atof(priceFull.c_str());
        // Zero, a negative number or a text that is no number leaves the parameter out, so it
        // never reaches the command as a price of 0.
        if (pv > 0)
            c.set("@Price", PriceOf(static_cast<float>(pv)));
        if (pf > 0)
            c.set("@PriceFull", PriceOf(static_cast<float>(pf)));
    }
    if (!mk.empty())
        c.set("@MobileKey", DriverColumnText(d.ClientType, mk, kMobileKeyChars));
    SendCommand(std::move(c));
    orderSteps_.SendDriverZakazInfo(d);
    // PL and PLF tell whether a price text came in the line, not whether it was passed to the
    // database.
    DriverLog(d, " SETS OK=" + std::to_string(z->UniKey) + " ZS=" + stateText + " P=" + price +
                     " PL=" + (price.empty() ? "0" : "1") + " PLF=" + (priceFull.empty() ? "0" : "1") +
                     " T=" + (z->isTaximeter ? "1" : "0") + " E=" + (d.JEnterPrice ? "1" : "0") +
                     " D=" + (z->isDiscount ? "1" : "0"));
    if (!mk.empty())
        Confirm(socket, mk);
    return true;
}

// Closes the active order with the driver's price when the cache holds it. Otherwise a line with a
// mobile key and a KEY can still close the order it names, straight in the database.
bool TripCommands::CmdSETP(sk::ConnId socket, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    std::string priceText = sk::GetAttrValue(line, "Price");
    // atof and strtod are given a decimal point: "12,50" becomes "12.50" and reads as 12.5.
    sk::ReplaceAll(priceText, ",", ".");
    const std::string mk = sk::GetAttrValue(line, "MK");
    float price = 0;
    bool handled = false;
    if (d.ActiveZakaz != 0) {
        if (!priceText.empty())
            price = static_cast<float>(std::atof(priceText.c_str()));
        if (ZakazRecord* z = orders_->Find(d.ActiveZakaz)) {
            // Orders with neither taximeter nor discount are raised to the tariff's minimum: with
            // JMinPrice 100, a price of 80 is written as 100 and 120 stays 120. An empty price
            // counts as 0 and gives the minimum as well. Without a tariff the price stays as sent.
            float written = price;
            if (!z->isTaximeter && !z->isDiscount) {
                if (const RateRecord* t = rules_->FindRate(z->Rate))
                    written = price > t->JMinPrice ? price : t->JMinPrice;
            }
            if (!z->isInCircle && z->Driver == d.UniKey) {
                SendCommand(DriversActions(proc::P_Drivers_Actions::SetOrderState)
                                .set("@ZakazPlace", proc::ZakazPlace::Closed)
                                .set("@Zakaz", d.ActiveZakaz)
                                .set("@Price", PriceOf(written))
                                .set("@Driver", d.UniKey));
            } else {
                port_.Log("JAVA: SETP ERROR DRIVER=" + std::to_string(d.UniKey) +
                              " OK=" + std::to_string(d.ActiveZakaz),
                          1);
            }
            // Set after a refusal too, so that the write by KEY below cannot bring in a price that
            // was just turned down.
            handled = true;
        }
    }
    if (!mk.empty()) {
        Confirm(socket, mk);
        const int key = Num(sk::GetAttrValue(line, "KEY"));
        // Here the price text goes on without the tariff's minimum, and an empty text becomes null
        // instead of 0.
        if (!handled && key != 0)
            SendCommand(DriversActions(proc::P_Drivers_Actions::SetOrderState)
                            .set("@ZakazPlace", proc::ZakazPlace::Closed)
                            .set("@Zakaz", key)
                            .set("@Price", PriceValue(priceText))
                            .set("@Driver", d.UniKey));
    }
    return true;
}

bool TripCommands::CmdODOM(sk::ConnId socket, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    const std::string mk = sk::GetAttrValue(line, "MK");
    if (ZakazRecord* z = d.ActiveZakaz != 0 ? orders_->Find(d.ActiveZakaz) : nullptr) {
        db::Call c = DriversActions(proc::P_Drivers_Actions::Odometer);
        c.set("@Zakaz", z->UniKey).set("@Driver", d.UniKey);
        const std::string begin = sk::GetAttrValue(line, "KmBeginHourPay");
        const std::string end = sk::GetAttrValue(line, "KmEndHourPay");
        // The readings go along only for an order with kilometres enabled, or an hourly one while
        // IsKmHourPay is on. For other orders the command is still sent, with just the order and
        // the driver.
        if (z->isKmEnabled || (properties_.IsKmHourPay && z->hourpay != 0)) {
            // Either reading may come alone; the absent one is left out and not sent as 0.
            if (!begin.empty())
                c.set("@KmBeginHourPay", Num(begin));
            if (!end.empty())
                c.set("@KmEndHourPay", Num(end));
        }
        SendCommand(std::move(c));
        port_.Log("JAVA: ODOM DRIVER=" + std::to_string(d.UniKey) + " ZS=" + end +
                      " OK=" + std::to_string(z->UniKey),
                  1);
    }
    if (!mk.empty())
        Confirm(socket, mk);
    return true;
}

// Shared by CmdHOUZ and CmdKMZZ, which differ in the permitting setting and the mode code. A
// switched-off setting, an uncached order or another driver's order ends the command silently,
// still as handled.
bool TripCommands::PaymentMode(DriverRecord& d, bool allowed, proc::P_Order_Change_OrderPlace::Code mode) {
    if (!allowed)
        return true;
    ZakazRecord* z = d.ActiveZakaz != 0 ? orders_->Find(d.ActiveZakaz) : nullptr;
    if (!z || z->Driver != d.UniKey)
        return true;
    SendCommand(db::Call("P_Order_Change_OrderPlace").set("@R", mode).set("@Orderkey", d.ActiveZakaz));
    orderSteps_.SendDriverZakazInfo(d);
    return true;
}

bool TripCommands::CmdHOUZ(sk::ConnId, DriverRecord* d, const std::string&) {
    return PaymentMode(*d, properties_.JShowHourZakaz, proc::P_Order_Change_OrderPlace::HourlyPay);
}

bool TripCommands::CmdKMZZ(sk::ConnId, DriverRecord* d, const std::string&) {
    return PaymentMode(*d, properties_.JShowKmZakaz, proc::P_Order_Change_OrderPlace::KilometrePay);
}

bool TripCommands::CmdSETT(sk::ConnId, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    // A driver without an active order is ignored even when the line has a KEY.
    if (d.ActiveZakaz == 0)
        return true;
    const int minutes = Num(sk::GetAttrValue(line, "TIME"));
    int key = Num(sk::GetAttrValue(line, "KEY"));
    if (key == 0)
        key = d.ActiveZakaz;
    const ZakazRecord* z = orders_->Find(key);
    // The time is sent only while the driver is on his way to the client and differs from the one
    // on record: with 10 stored, TIME="15" is sent and TIME="10" is not. The cached order is not
    // changed here.
    if (z && z->TIMETOCLIENT != minutes && z->ZAKAZPLACE == proc::ZakazPlace::ToClient &&
        z->Driver == d.UniKey) {
        SendCommand(db::Call("P_SMS_Ptr")
                        .set("@R", proc::P_SMS_Ptr::TimeToClient)
                        .set("@TIMETOCLIENT", minutes)
                        .set("@ZAKAZ", key));
        port_.Log("JAVA: SMS DRIVER=" + std::to_string(d.UniKey) + " OK=" + std::to_string(key) +
                      " TIMETOCLIENT=" + std::to_string(minutes),
                  1);
    }
    return true;
}

}  // namespace mobgate
