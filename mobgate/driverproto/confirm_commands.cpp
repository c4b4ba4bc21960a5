// Facts a driver adds to an order and what he asks of the office: a reason for his order
// (MSGH), the answers to a reserved pre-order's reminder (PREI, PREG), extra services
// (OSDE, OSSE), a client card (CAIN, CADE), an order where he stands (DCOE) and calls by
// the voice robot or an operator (JSPR, RDTO). Every key from the line is bound as a number.
#include <cmath>
#include <cstdlib>

#include "database/procedures/codes/P_ARobot.h"
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_DriverOrder_Create.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/confirm_commands.h"
#include "mobgate/frame/lines.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A coordinate as the position's six decimals give it.
double Micro(double v) {
    // std::round takes halves away from zero, for negative coordinates too. 55.7512346 is scaled
    // to 55751234.6, rounded to 55751235 and comes back as 55.751235.
    return std::round(v * 1e6) / 1e6;
}

// The reason text of an order, kept in the order's history.
db::Call OrderReason(const std::string& reason, int driver, int order) {
    // CmdMSGH sends the driver's own words through this call and CmdPREI a fixed confirmation
    // text, so both reach the procedure under the same code.
    return DriversActions(proc::P_Drivers_Actions::OrderReason)
        .set("@Reason", reason)
        .set("@Driver", driver)
        .set("@Zakaz", order);
}

// The client card on (9) or off (10) the current order.
bool OrderCard(DriverRecord* d, const std::string& line, proc::P_Cards::Code code) {
    // KEY names the card. The order is the driver's ActiveZakaz and is not read from the line, so
    // the line cannot point at another order.
    const int key = IntAttr(line, "KEY");
    // With no current order or a key of 0 there is nothing to link: the command is dropped without
    // an answer, and true keeps the connection open.
    if (d->ActiveZakaz == 0 || key == 0)
        return true;
    SendCommand(db::Call("P_Cards").set("@R", code).set("@UniKey", key).set("@Order", d->ActiveZakaz));
    return true;
}

}  // namespace

// Looks up the driver's current order in the list kept in memory, which needs the state lock, and
// passes the service key on with the given code; CmdOSDE and CmdOSSE differ only in that code. No
// current order, an order absent from the list or a KEY of 0 sends nothing.
bool OrderFactCommands::OtherService(DriverRecord* d, const std::string& line,
                                     proc::P_OtherServicesDriver::Code code) {
    const int key = IntAttr(line, "KEY");
    const ZakazRecord* z = d->ActiveZakaz ? orders_->Find(d->ActiveZakaz) : nullptr;
    if (key == 0 || !z)
        return true;
    SendCommand(db::Call("P_OtherServicesDriver")
                    .set("@R", code)
                    .set("@isSetByDriver", 1)
                    .set("@OrderKey", z->UniKey)
                    .set("@Key", key));
    return true;
}

// The reason goes to the order the driver holds now; no order key is read from the line. Without a
// current order the text is dropped.
bool OrderFactCommands::CmdMSGH(sk::ConnId, DriverRecord* d, const std::string& line) {
    if (d->ActiveZakaz == 0)
        return true;
    const std::string reason =
        DriverColumnText(d->ClientType, sk::GetAttrValue(line, "Reason"), kOrderReasonChars);
    SendCommand(OrderReason(reason, d->UniKey, d->ActiveZakaz));
    return true;
}

// The driver accepts the reservation. Unlike most commands here it takes the order from KEY,
// because a pre-order need not be his current one.
bool OrderFactCommands::CmdPREI(sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string key = sk::GetAttrValue(line, "KEY");
    if (key.empty())
        return true;
    ZakazRecord* z = orders_->Find(std::atoi(key.c_str()));
    // The key comes from the application, so the order must be assigned to this driver before its
    // flags change. A key that is not a number becomes 0 in atoi.
    if (z && z->Driver == d->UniKey) {
        z->isReservationConfirmed = true;
        z->isPreiAnswered = true;
        const std::string confirmed = Text("VOVOREZ_ORDER_CONFIRM");
        SendCommand(OrderReason(confirmed, d->UniKey, z->UniKey));
        notices_.QueueDriverMessage(confirmed + ": " + z->FullTrace, 0, d->UniKey, false, false, "");
        orderSteps_.SendDistributionZakazList(*d);
    }
    // Written whether or not the order matched, so this entry shows which key was sent and does
    // not prove a confirmation.
    port_.Log("JAVA: PREI DRIVER=" + std::to_string(d->UniKey) + " OK=" + key, 1);
    return true;
}

// Marks the reminder as answered but leaves isReservationConfirmed as it was. Nothing goes to the
// order's history or to the driver, which is the difference from CmdPREI.
bool OrderFactCommands::CmdPREG(sk::ConnId, DriverRecord* d, const std::string& line) {
    const std::string key = sk::GetAttrValue(line, "KEY");
    if (key.empty())
        return true;
    ZakazRecord* z = orders_->Find(std::atoi(key.c_str()));
    if (z && z->Driver == d->UniKey)
        z->isPreiAnswered = true;
    port_.Log("JAVA: PREG DRIVER=" + std::to_string(d->UniKey) + " OK=" + key, 1);
    return true;
}

bool OrderFactCommands::CmdOSDE(sk::ConnId, DriverRecord* d, const std::string& line) {
    return OtherService(d, line, proc::P_OtherServicesDriver::Remove);
}
bool OrderFactCommands::CmdOSSE(sk::ConnId, DriverRecord* d, const std::string& line) {
    return OtherService(d, line, proc::P_OtherServicesDriver::Add);
}
bool OrderFactCommands::CmdCAIN(sk::ConnId, DriverRecord* d, const std::string& line) {
    return OrderCard(d, line, proc::P_Cards::PayOrder);
}
bool OrderFactCommands::CmdCADE(sk::ConnId, DriverRecord* d, const std::string& line) {
    return OrderCard(d, line, proc::P_Cards::StopPaying);
}

// Creates an order at the driver's last stored position, and only when the order type found by his
// CarType has isOrderCreate set. The coordinates do not come from the line, which gives at most a
// zone.
bool OrderFactCommands::CmdDCOE(sk::ConnId, DriverRecord* d, const std::string& line) {
    const ZakazTypeRecord* type = rules_->FindZakazType(d->CarType);
    if (!type || !type->isOrderCreate)
        return true;
    const int zone = IntAttr(line, "ZONEKEY");
    db::Call c("P_DriverOrder_Create");
    c.set("@R", proc::P_DriverOrder_Create::AtDriver)
        .set("@Driver", d->UniKey)
        .set("@LatFrom", Micro(d->Position.Lat))
        .set("@LonFrom", Micro(d->Position.Lon));
    // Zone 0 means that none was given, so an empty value is bound in its place and the procedure
    // does not get 0 as a zone key.
    if (zone != 0)
        c.set("@Zone", zone);
    else
        c.set("@Zone", db::Value());
    SendCommand(std::move(c));
    return true;
}

bool OrderFactCommands::CmdJSPR(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int order = IntAttr(line, "ORDERKEY");
    // The test against 0 matters: a driver without an order has ActiveZakaz 0, and a key of 0
    // would otherwise match it and ask the robot to call about no order.
    if (order != 0 && order == d->ActiveZakaz) {
        SendCommand(db::Call("P_ARobot").set("@R", proc::P_ARobot::CallClient).set("@Zakaz", order));
        port_.QueueLine(d->Socket,
                        AttrLine("MSGS").Add("Message", Text("VOVOREZ_ORDER_CALL_CLIENT_WAIT")).Text());
    }
    port_.Log("JAVA: JSPR DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order), 1);
    return true;
}

// Works without an order as well: @Zakaz is bound only when there is one, and the driver is told
// to wait in both cases.
bool OrderFactCommands::CmdRDTO(sk::ConnId, DriverRecord* d, const std::string&) {
    db::Call c("P_ARobot");
    c.set("@R", proc::P_ARobot::DriverAsks).set("@Driver", d->UniKey);
    if (d->ActiveZakaz != 0)
        c.set("@Zakaz", d->ActiveZakaz);
    SendCommand(std::move(c));
    port_.QueueLine(d->Socket, AttrLine("MSGS").Add("Message", Text("VOVOREZ_OPERATOR_CALL_WAIT")).Text());
    port_.Log("JAVA: RDTO DRIVER=" + std::to_string(d->UniKey), 1);
    return true;
}

}  // namespace mobgate
