// What a driver's application does with orders: answers to offers, taking orders from the
// lists, choosing his current order and giving an order back.
#include <cstdlib>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/order_commands.h"
#include "mobgate/frame/lines.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The C conversions the application's numbers are read with: leading digits, else 0.
int Num(const std::string& text) {
    return std::atoi(text.c_str());
}

std::string Key(const DriverRecord& d) {
    return std::to_string(d.UniKey);
}

// A refusal clears the asker's keys only when they name the order he asked for: an
// order he holds is not lost by asking for another one.
void ForgetAskedOrder(DriverRecord& d, int key) {
    if (d.ActiveZakaz == key)
        d.ActiveZakaz = 0;
    if (d.OfferedZakaz == key)
        d.OfferedZakaz = 0;
}

// A list's order now held by the driver: its distribution starts again from the first
// circle, and its pickup street shows it was taken until the next refresh.
void MarkTakenFromList(ZakazRecord& z, const DriverRecord& d) {
    z.Driver = d.UniKey;
    z.StreetFrom += ".";
    z.CircleNumber = 1;
    z.isInCircle = z.isReservationConfirmed = z.isPreiAnswered = false;
    z.IterationStart = 0;
}

}  // namespace

void OrderCommands::DriverLog(const DriverRecord& d, const std::string& text) {
    port_.Log("JAVA: DRIVER=" + Key(d) + text, 1);
}

void OrderCommands::AskTimeToClient(DriverRecord& d, const ZakazRecord& z) {
    const std::string address = z.StreetFrom + (z.HouseFrom.empty() ? "" : " " + z.HouseFrom);
    port_.QueueLine(d.Socket, AttrLine("SETT").Add("ORDER", z.UniKey).Add("ADDRESS", address).Text());
    port_.Log("JAVA: SETT DRIVER=" + Key(d) + " OK=" + std::to_string(z.UniKey), 1);
}

// The answers to a driver who takes an order from a list are message lines, except where the
// reply form is asked for (the balance, and some refusals of a reservation).
void OrderCommands::TellDriver(const DriverRecord& d, const std::string& text) {
    notices_.SendDriverMessage(d.UniKey, text, false, false, "");
}
void OrderCommands::ReplyToDriver(const DriverRecord& d, const std::string& text) {
    notices_.SendDriverMessage(d.UniKey, text, true, false, "");
}

// The refusals that taking a free order and reserving a pre-order share; each command
// logs them in its own words.
bool OrderCommands::PassesSharedTakeChecks(DriverRecord& d, ZakazRecord& z, const TakeRefusalTexts& t) {
    const std::string cannot = Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    if (!CheckDriverBalance(d) && !(d.ControlBalanceClearing && z.isClearing)) {
        ReplyToDriver(d, cannot + Text(t.balanceReason));
        return false;
    }
    if (z.Driver != 0) {
        ForgetAskedOrder(d, z.UniKey);
        DriverLog(d, t.takenLog);
        TellDriver(d, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY"));
        return false;
    }
    if (z.LOCKBAS > 0) {
        DriverLog(d, t.lockedLog);
        TellDriver(d, cannot + Text("VOVOREZ_DRIVER_GET_ORDER_EDIT"));
        return false;
    }
    return true;
}

// Photo control and the car, the last checks before a driver takes an order from a list;
// a reservation answers the missing car in the reply form, a free order as a message.
bool OrderCommands::PassesPhotoAndCar(DriverRecord& d, const std::string& who, bool carInReplyForm) {
    const std::string cannot = Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    if (const PhotoCheck photo = orderSteps_.CheckDriverPhotoAccept(d); photo != PhotoCheck::Passed) {
        DriverLog(d, " " + who + " PhotoAccept fail " + std::to_string(static_cast<int>(photo)));
        if (photo == PhotoCheck::Expired)
            TellDriver(d, cannot + Text("VOVOREZ_PHOTO_REQUIRES"));
        if (photo == PhotoCheck::Rejected)
            TellDriver(d, cannot + Text("VOVOREZ_PHOTO_REJECT"));
        return false;
    }
    if (d.Car == 0) {
        DriverLog(d, " SelectFreeZakaz car not exists");
        const std::string text = Text("VOVOREZ_DRIVER_CAR_NOT_ASSIGN");
        if (carInReplyForm)
            ReplyToDriver(d, text);
        else
            TellDriver(d, text);
        return false;
    }
    return true;
}

bool OrderCommands::CmdINFZ(sk::ConnId, DriverRecord* d, const std::string&) {
    if (d->ActiveZakaz != 0 && !orders_->Find(d->ActiveZakaz))
        d->ActiveZakaz = 0;
    orderSteps_.SendDriverZakazInfo(*d);
    return true;
}

bool OrderCommands::CmdNEWZ(sk::ConnId socket, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    const ServerProperties& p = properties_;
    const std::string keyText = sk::GetAttrValue(line, "KEY");
    const std::string ret = sk::GetAttrValue(line, "ret");
    if (!keyText.empty() && Num(keyText) != 0 && Num(keyText) != d.OfferedZakaz)
        return true;
    d.LastRefuseTime = 0;
    ZakazRecord* z = d.OfferedZakaz != 0 ? orders_->Find(d.OfferedZakaz) : nullptr;
    if (!z) {
        d.OfferedZakaz = 0;
        return true;
    }
    const std::string ok = " OK=" + std::to_string(z->UniKey);
    if (ret == "OK") {
        if (z->Driver != 0 && z->Driver != d.UniKey)
            return true;
        // The offer went out before an operator opened the order: it is his now.
        if (z->LOCKBAS > 0) {
            DriverLog(d, " NEWZ order is edit mode");
            d.OfferedZakaz = 0;
            ReplyToDriver(d, Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER") + Text("VOVOREZ_DRIVER_GET_ORDER_EDIT"));
            return true;
        }
        if (!exchange_->TakeAllowed(*z)) {
            port_.Log("JAVA: NEWZ EXCHANGE REFUSED DRIVER=" + Key(d) + ok, 1);
            d.OfferedZakaz = 0;
            notices_.SendDriverMessage(d.UniKey, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY"), true, false, "");
            return true;
        }
        z->isChangedByServer = true;
        port_.Log("JAVA: NEWZ DRIVER=" + Key(d) + ok, 1);
        z->Driver = d.UniKey;
        z->ZAKAZPLACE = proc::ZakazPlace::ToClient;
        z->CircleNumber = 1;
        z->isInCircle = false;
        z->IterationStart = 0;
        d.RefuseCount = d.MissedCount = 0;
        d.OfferedZakaz = 0;
        d.LastRefuseTime = 0;
        const int n = indexes_->CountDriverActiveZakaz(d);
        const ZakazTypeRecord* t = rules_->FindZakazType(d.CarType);
        const bool additional =
            t && t->LimitOrders > 1 && n > 0 && d.ActiveZakaz != 0 && d.ActiveZakaz != z->UniKey;
        if (additional) {
            if (p.JGetTimeToClient && z->TIMETOCLIENT == 0)
                AskTimeToClient(d, *z);
        } else {
            d.ActiveZakaz = z->UniKey;
        }
        orderSteps_.WithdrawZakazFromDrivers(
            z->UniKey, d.UniKey, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY") + std::to_string(d.TaxiNum), false,
            p.JAutoMsgGetDrv, false, 0);
        port_.QueueLine(socket, "NEWR ret=\"OK\"");
        // An order on the exchange is recorded once the exchange confirms the take.
        if (exchange_->AcceptOrReturn(*z)) {
            SendCommand(DriversActions(proc::P_Drivers_Actions::TakeOrder)
                            .set("@GeoRegion", z->GeoRegion)
                            .set("@Zone", z->ZoneFrom)
                            .set("@Driver", d.UniKey)
                            .set("@Zakaz", z->UniKey));
            notices_.WriteDriverJournal(proc::P_Drivers_Actions::OfferAccepted, d.UniKey, z->UniKey);
            if (!additional)
                SendCommand(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                .set("@Driver", d.UniKey)
                                .set("@Zakaz", z->UniKey));
        }
        port_.Log("JAVA: NEWZ SUCCESS DRIVER=" + Key(d) + ok, 1);
        orderSteps_.SendDriverZakazInfo(d);
        return true;
    }
    port_.Log("JAVA: NEWZ REJECT DRIVER=" + Key(d) + ok, 1);
    d.OfferedZakaz = 0;
    d.LastRefuseTime = 0;
    if (p.JToEndQueue > 0) {
        if (const ZakazTypeRecord* t = rules_->FindZakazType(d.CarType)) {
            const bool here =
                p.JParkType == ParkType::Zone ? z->ZoneFrom == d.Zone : z->GeoRegion == d.GeoRegion;
            if (!t->JToEndQueueOnlyMyParking || here)
                ++d.RefuseCount;
        }
        if (d.RefuseCount >= p.JToEndQueue) {
            SendCommand(DriversActions(proc::P_Drivers_Actions::ToQueueEnd).set("@Driver", d.UniKey));
            d.RefuseCount = d.MissedCount = 0;
        }
    }
    if (p.JWaitNewSend > 0)
        d.LastRefuseTime = NowSecs();
    notices_.WriteDriverJournal(proc::P_Drivers_Actions::OfferRefused, d.UniKey, z->UniKey);
    return true;
}

bool OrderCommands::CmdZAAA(sk::ConnId, DriverRecord* d, const std::string&) {
    orderSteps_.SendDistributionZakazList(*d);
    return true;
}

bool OrderCommands::CmdBUSY(sk::ConnId, DriverRecord* d, const std::string&) {
    if (d->OfferedZakaz == 0)
        return true;
    if (ZakazRecord* z = orders_->Find(d->OfferedZakaz))
        z->OfferedDrivers.RemoveAll(d->UniKey);
    const int order = d->OfferedZakaz;
    d->OfferedZakaz = 0;
    d->LastRefuseTime = 0;
    port_.Log("JAVA: BUSY DRIVER=" + Key(*d), 1);
    notices_.WriteDriverJournal(proc::P_Drivers_Actions::OfferSkipped, d->UniKey, order);
    return true;
}

bool OrderCommands::CmdZAAC(sk::ConnId, DriverRecord* d, const std::string&) {
    d->isOfferAcknowledged = true;
    return true;
}

bool OrderCommands::CmdRESZ(sk::ConnId, DriverRecord* dp, const std::string&) {
    DriverRecord& d = *dp;
    const ServerProperties& p = properties_;
    ZakazRecord* z = d.ActiveZakaz != 0 ? orders_->Find(d.ActiveZakaz) : nullptr;
    if (!z) {
        d.ActiveZakaz = d.OfferedZakaz = 0;
        return true;
    }
    if (!p.JOtkazOtZakaza)
        return true;
    z->CircleNumber = 1;
    z->Driver = 0;
    d.ActiveZakaz = d.OfferedZakaz = 0;
    d.LastRefuseTime = 0;
    SendCommand(DriversActions(proc::P_Drivers_Actions::GiveOrderBack)
                    .set("@Zone", z->ZoneFrom)
                    .set("@GeoRegion", z->GeoRegion)
                    .set("@Driver", d.UniKey)
                    .set("@Zakaz", z->UniKey));
    // JToEndQueue 0 switches the rule off, for orders given back as for refused offers.
    ++d.RefuseCount;
    if (p.JToEndQueue > 0 && d.RefuseCount >= p.JToEndQueue) {
        SendCommand(DriversActions(proc::P_Drivers_Actions::ToQueueEnd).set("@Driver", d.UniKey));
        d.RefuseCount = d.MissedCount = 0;
    }
    orderSteps_.SendDriverZakazInfo(d);
    SendCommand(
        DriversActions(proc::P_Drivers_Actions::CurrentOrder).set("@Driver", d.UniKey).set("@Zakaz", 0));
    notices_.WriteDriverJournal(proc::P_Drivers_Actions::OrderGivenBack, d.UniKey, z->UniKey);
    return true;
}

bool OrderCommands::SelectFreeZakaz(int key, DriverRecord& d) {
    const ServerProperties& p = properties_;
    const ZakazTypeRecord* t = rules_->FindZakazType(d.CarType);
    if (!t)
        return false;
    const int n = indexes_->CountDriverActiveZakaz(d);
    if (key == 0 || (d.ActiveZakaz != 0 && t->LimitOrders <= n)) {
        DriverLog(d, " SelectFreeZakaz current order exists OK=" + std::to_string(d.ActiveZakaz));
        return false;
    }
    if (d.OfferedZakaz != 0 && t->LimitOrders <= n &&
        p.JClientMainWindow == NewOrderNotice::DialogAndFreeList) {
        DriverLog(d, " SelectFreeZakaz New order exists OK=" + std::to_string(d.OfferedZakaz));
        return false;
    }
    DriverLog(d, " SelectFreeZakaz begin get OK=" + std::to_string(key));
    ZakazRecord* z = orders_->Find(key);
    if (!z) {
        DriverLog(d, " SelectFreeZakaz no order OK=" + std::to_string(key));
        return false;
    }
    if (!PassesSharedTakeChecks(
            d, *z,
            {"VOVOREZ_DRIVER_GET_ORDER_BALANCE", " SelectFreeZakaz driver get order early",
             " SelectFreeZakaz order is edit mode"}))
        return false;
    if (z->ZAKAZPLACE != proc::ZakazPlace::Search && z->ZAKAZPLACE != proc::ZakazPlace::Distribution) {
        DriverLog(d, " SelectFreeZakaz not valid status");
        TellDriver(d, Text("VOVOREZ_DRIVER_GET_ORDER_WITHDRAWN"));
        return false;
    }
    if (!PassesPhotoAndCar(d, "SelectFreeZakaz", false))
        return false;
    if (!exchange_->TakeAllowed(*z)) {
        DriverLog(d, " SelectFreeZakaz exchange refused OK=" + std::to_string(key));
        TellDriver(d, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY"));
        return false;
    }
    const bool current = !(t->LimitOrders > 1 && n > 0 && d.ActiveZakaz != 0 && d.ActiveZakaz != key);
    if (current)
        d.ActiveZakaz = key;
    MarkTakenFromList(*z, d);
    d.isFree = false;
    indexes_->FreeDriversChanged();
    port_.Log("DATABASE: SELECT FREE DRIVER=" + Key(d) + " change isFree=0 OK=" + std::to_string(key), 1);
    z->ZAKAZPLACE = proc::ZakazPlace::ToClient;
    const bool record = exchange_->AcceptOrReturn(*z);
    if (record)
        SendCommand(DriversActions(proc::P_Drivers_Actions::TakeOrder)
                        .set("@GeoRegion", z->GeoRegion)
                        .set("@Zone", z->ZoneFrom)
                        .set("@Driver", d.UniKey)
                        .set("@Zakaz", key));
    orderSteps_.WithdrawZakazFromDrivers(
        key, d.UniKey, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY") + " " + std::to_string(d.TaxiNum), false,
        p.JAutoMsgGetDrv, false, 0);
    queues_.SortDriverList();
    if (current) {
        orderSteps_.SendDriverZakazInfo(d);
        if (record)
            SendCommand(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                            .set("@Driver", d.UniKey)
                            .set("@Zakaz", key));
    } else if (p.JGetTimeToClient && z->TIMETOCLIENT == 0) {
        AskTimeToClient(d, *z);
    }
    port_.Log("JAVA: SelectFreeZakaz SUCCESS DRIVER=" + Key(d) + " OK=" + std::to_string(key), 1);
    z->isChangedByServer = true;
    return true;
}

bool OrderCommands::CmdFREZ(sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string key = sk::GetAttrValue(line, "ZakazUniKey");
    if (key.empty())
        return true;
    if (SelectFreeZakaz(Num(key), *d))
        notices_.WriteDriverJournal(proc::P_Drivers_Actions::FreeOrderTaken, d->UniKey, Num(key));
    return true;
}

bool OrderCommands::SelectFreePredvZakaz(int key, DriverRecord& d) {
    const ServerProperties& p = properties_;
    ZakazRecord* z = orders_->Find(key);
    const std::string cannot = Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    if (!z) {
        DriverLog(d, " SelectFreePredvZakaz order not exists " + std::to_string(key));
        return false;
    }
    if (!PassesSharedTakeChecks(
            d, *z,
            {"VOVOREZ_DRIVER_CHECK_BALANCE", " SelectFreePredvZakaz other driver get this order",
             " SelectFreePredvZakaz lock by operator"}))
        return false;
    if (!z->isPredv) {
        DriverLog(d, " SelectFreePredvZakaz order is changing");
        return false;
    }
    if (z->ZAKAZPLACE != proc::ZakazPlace::OnTimer) {
        ReplyToDriver(d, Text("VOVOREZ_DRIVER_ORDER_DISTRIBUTION"));
        return false;
    }
    int held = 0;
    if (!orderSteps_.CheckPredvReservationLimit(d, held)) {
        // The refusal shows how many reservations he holds.
        DriverLog(d, " SelectFreePredvZakaz reservation limit " + std::to_string(held));
        TellDriver(d, cannot + Text("VOVOREZ_ORDER_RESERVATION_LIMIT") + "(" + std::to_string(held) + ")");
        return false;
    }
    if (!PassesPhotoAndCar(d, "SelectFreePredvZakaz", true))
        return false;
    orderSteps_.WithdrawZakazFromDrivers(
        key, d.UniKey, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY") + " " + std::to_string(d.TaxiNum), false,
        p.JAutoMsgGetDrv, false, 0);
    MarkTakenFromList(*z, d);
    SendCommand(DriversActions(proc::P_Drivers_Actions::ReservePreOrder)
                    .set("@GeoRegion", z->GeoRegion)
                    .set("@Zone", z->ZoneFrom)
                    .set("@Driver", d.UniKey)
                    .set("@Zakaz", key));
    TellDriver(d, Text("VOVOREZ_ORDER_RESERVATION") + " " + z->StreetFrom + " " +
                      Text("VOVOREZ_ORDER_RESERVATION_SUCCESS"));
    DriverLog(d, " SelectFreePredvZakaz SUCCESS OK=" + std::to_string(key));
    return true;
}

bool OrderCommands::CmdZPPZ(sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string key = sk::GetAttrValue(line, "ZakazUniKey");
    if (!key.empty())
        SelectFreePredvZakaz(Num(key), *d);
    return true;
}

bool OrderCommands::CmdZAAZ(sk::ConnId, DriverRecord* dp, const std::string& line) {
    DriverRecord& d = *dp;
    const std::string keyText = sk::GetAttrValue(line, "ZakazUniKey");
    if (keyText.empty())
        return true;
    const int key = Num(keyText);
    if (key == 0) {
        d.ActiveZakaz = d.OfferedZakaz = 0;
        SendCommand(
            DriversActions(proc::P_Drivers_Actions::CurrentOrder).set("@Driver", d.UniKey).set("@Zakaz", 0));
        orderSteps_.SendDriverZakazInfo(d);
        return true;
    }
    ZakazRecord* z = orders_->Find(key);
    if (!z) {
        DriverLog(d, " SelectZakaz order not exist " + keyText);
        return true;
    }
    if (z->Driver != d.UniKey) {
        ForgetAskedOrder(d, key);
        DriverLog(d, " SelectZakaz other driver get this order");
        TellDriver(d, Text("VOVOREZ_DRIVER_GET_ORDER_EARLY"));
        return true;
    }
    if (z->LOCKBAS > 0) {
        DriverLog(d, " SelectZakaz order is edit mode");
        TellDriver(d, Text("VOVOREZ_DRIVER_CANNOT_GET_ORDER") + Text("VOVOREZ_DRIVER_GET_ORDER_EDIT"));
        return true;
    }
    const RateRecord* t = rules_->FindRate(z->Rate);
    if (z->isPredv && z->PREDV.IsSet() && z->PREDV.secs > NowSecs() && t && !t->isPredvTimerSetActive) {
        DriverLog(d, " SelectZakaz reservation timer reject OK=" + keyText);
        TellDriver(d, Text("VOVOREZ_DRIVER_ORDER_RESERVATION_ACTIVATE") + " " + FormatOrderDate(z->PREDV));
        return true;
    }
    z->StreetFrom += ".";
    d.ActiveZakaz = key;
    d.OfferedZakaz = 0;
    d.LastRefuseTime = 0;
    SendCommand(
        DriversActions(proc::P_Drivers_Actions::CurrentOrder).set("@Driver", d.UniKey).set("@Zakaz", key));
    orderSteps_.SendDriverZakazInfo(d);
    port_.Log("JAVA: SELECT ACTIVE ORDER DRIVER=" + Key(d) + " OK=" + keyText, 1);
    return true;
}

}  // namespace mobgate
