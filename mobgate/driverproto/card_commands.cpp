// How the client of the driver's current order pays: a client card looked up by its
// number (CARD) and a prepaid PIN code applied to the order (SPIN). Both ask the database
// (the card at once, the PIN on the PIN checks' reader); the typed texts are bound, never
// part of the statement.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "mobgate/driverproto/card_commands.h"

#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/background_read.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The PIN a driver typed pays an order: it never reaches the log.
std::string MaskedPin(const std::string& pin) {
    return pin.empty() ? pin : "***";
}

}  // namespace

void PaymentCommands::SendCardInfo(const std::string& number, DriverRecord& d) {
    int key = 0, discount = 0;
    bool enabled = false, cash = false;
    double balance = 0, limit = 0;
    const bool ok = sk::Sql().RunLoader("SendCardInfo", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_Cards").set("@R", proc::P_Cards::ByNumber).set("@CardNumber", number));
        // The last row counts.
        for (rs.first(); !rs.eof(); rs.next()) {
            key = rs.value("UniKey").asInt32();
            enabled = rs.value("isEnabled").asBool();
            cash = rs.value("isHasCash").asBool();
            balance = static_cast<float>(rs.value("ActiveBalance").asDouble());
            discount = static_cast<int>(rs.value("Discount").asDouble());
            limit = static_cast<float>(rs.value("CardLimitMin").asDouble());
        }
    });
    if (!ok || d.Socket == 0)
        return;
    // The command word stands apart from its attributes by two blanks.
    AttrLine line("CARD ");
    if (key == 0) {
        line.Add("CS", 0);
    } else {
        line.Add("CS", enabled ? 2 : 1);
        if (balance != 0)
            line.Add("AB", sk::FloatToStr2(balance));
        if (discount != 0)
            line.Add("DI", sk::FloatToStr2(discount));
        line.Add("HC", cash ? 1 : 0);
        if (limit != 0)
            line.Add("CL", sk::FloatToStr2(limit));
        line.Add("KEY", key);
    }
    port_.QueueLine(d.Socket, line.Text());
}

// What the PIN's statement says against it; empty when the order took it.
std::string PaymentCommands::SetOrderPIN(db::Connection& c, const std::string& pin, int order) {
    std::string comments;
    auto rs = c.open(db::Call("P_PackCodes")
                         .set("@R", proc::P_PackCodes::ApplyToOrder)
                         .set("@Zakaz", order)
                         .set("@Code", pin));
    for (rs.first(); !rs.eof(); rs.next()) comments = rs.value("COMMENTS").asText();
    return comments;
}

bool PaymentCommands::CmdCARD(sk::ConnId, DriverRecord* d, const std::string& line) {
    // Typed on the driver's keyboard: read as his application writes texts, like his messages.
    const std::string number = FromDriverText(d->ClientType, sk::GetAttrValue(line, "NUM"));
    if (d->ActiveZakaz != 0 && !number.empty())
        SendCardInfo(number, *d);
    return true;
}

// The check runs on the PIN checks' reader, not on the main worker thread; the driver
// hears its end as a message.
bool PaymentCommands::CmdSPIN(sk::ConnId socket, DriverRecord* d, const std::string& line) {
    const std::string pin = FromDriverText(d->ClientType, sk::GetAttrValue(line, "PIN"));
    const int order = IntAttr(line, "ORDERKEY");
    if (order != 0 && order == d->ActiveZakaz && !pin.empty()) {
        // A PIN found bills a contract: failed ones lock the driver, his address and, spread
        // over many, everyone for a growing time, and a locked check is not run at all.
        const int driver = d->UniKey;
        const std::string account = std::to_string(driver), address = port_.PeerAddress(socket);
        auto refuse = [this, driver] {
            notices_.QueueDriverMessage(Text("VOVOREZ_ORDER_PIN_ERROR") + kPinChecksLocked, 0, driver, false,
                                        true, "");
        };
        auto why = std::make_shared<std::string>();
        QueuedReads::Read check;
        check.owner = "driver " + account;
        check.gate = [this, refuse, account, address] {
            const std::int64_t locked = pinGuard_.LockedFor(account, address, NowSecs());
            if (locked == 0)
                return true;
            refuse();
            port_.Log(
                "JAVA: SPIN DRIVER=" + account + " locked for " + std::to_string(locked) + " s " + address,
                1);
            return false;
        };
        check.read = [why, pin, order](db::Connection& c) { *why = SetOrderPIN(c, pin, order); };
        check.done = [this, why, driver, account, address](bool ok) {
            // A PIN that could not be checked was not taken: the driver must not hear
            // success; and the database's own failure guesses nothing.
            if (ok && why->empty())
                pinGuard_.Succeeded(account, address);
            else if (ok)
                pinGuard_.Failed(account, address, NowSecs());
            notices_.QueueDriverMessage(ok && why->empty() ? Text("VOVOREZ_ORDER_PIN_SUCCESS")
                                                           : Text("VOVOREZ_ORDER_PIN_ERROR") + *why,
                                        0, driver, false, true, "");
        };
        if (!pinChecks_ || !pinChecks_->Add(std::move(check))) {
            refuse();
            port_.Log("JAVA: SPIN DRIVER=" + account + " too many checks waiting", 1);
        }
    }
    port_.Log("JAVA: SPIN DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order) +
                  " PIN=" + MaskedPin(pin),
              1);
    return true;
}

}  // namespace mobgate
