// How the client of the driver's current order pays: a client card looked up by its
// number (CARD) and a prepaid PIN code applied to the order (SPIN). Both ask the database
// at once; the typed texts are bound, never part of the statement.
#include <cmath>
#include <cstdlib>

#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/lines.h"
#include "mobgate/frame/server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The PIN a driver typed pays an order: it never reaches the log.
std::string MaskedPin(const std::string& pin) { return pin.empty() ? pin : "***"; }

}  // namespace

std::string MaskDriverLine(std::string_view line) {
    std::string out = sk::MaskPasswords(line);
    static constexpr std::string_view kKey = "PIN=\"";
    for (std::size_t pos = out.find(kKey); pos != std::string::npos; pos = out.find(kKey, pos + 1)) {
        // Only the attribute itself, not a key that merely ends in PIN.
        if (pos != 0 && out[pos - 1] != ' ') continue;
        const std::size_t start = pos + kKey.size();
        std::size_t end = out.find('"', start);
        if (end == std::string::npos) end = out.size();
        out.replace(start, end - start, "***");
    }
    return out;
}

void k_mobgate::SendCardInfo(const std::string& number, DriverRecord& d) {
    int key = 0, discount = 0;
    bool enabled = false, cash = false;
    double balance = 0, limit = 0;
    const bool ok = sk::Sql().RunLoader("SendCardInfo", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_Cards").set("@R", 7).set("@CardNumber", number));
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
    if (!ok || d.Socket == 0) return;
    // The command word stands apart from its attributes by two blanks.
    AttrLine line("CARD ");
    if (key == 0) {
        line.Add("CS", 0);
    } else {
        line.Add("CS", enabled ? 2 : 1);
        if (balance != 0) line.Add("AB", sk::FloatToStr2(balance));
        if (discount != 0) line.Add("DI", sk::FloatToStr2(discount));
        line.Add("HC", cash ? 1 : 0);
        if (limit != 0) line.Add("CL", sk::FloatToStr2(limit));
        line.Add("KEY", key);
    }
    SendToDriver(d.Socket, line.Text());
}

// Said after VOVOREZ_ORDER_PIN_ERROR while failed PINs keep the check locked.
constexpr const char kPinChecksLocked[] = "Слишком много проверок PIN кода, попробуйте позже";

std::string k_mobgate::SetOrderPIN(const std::string& pin, int order, bool& failed) {
    std::string comments;
    failed = !sk::Sql().RunLoader("SetOrderPIN", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_PackCodes").set("@R", 17).set("@Zakaz", order).set("@Code", pin));
        for (rs.first(); !rs.eof(); rs.next()) comments = rs.value("COMMENTS").asText();
    });
    return comments;
}

bool CmdCARD(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    // Typed on the driver's keyboard: read as his application writes texts, like his messages.
    const std::string number = FromDriverText(d->ClientType, sk::GetAttrValue(line, "NUM"));
    if (d->ActiveZakaz != 0 && !number.empty()) s.SendCardInfo(number, *d);
    return true;
}

bool CmdSPIN(k_mobgate& s, sk::ConnId socket, DriverRecord* d, const std::string& line) {
    const std::string pin = FromDriverText(d->ClientType, sk::GetAttrValue(line, "PIN"));
    const int order = IntAttr(line, "ORDERKEY");
    if (order != 0 && order == d->ActiveZakaz && !pin.empty()) {
        // A PIN found bills a contract: failed ones lock the driver, his address and, spread
        // over many, everyone for a growing time, and a locked check is not run at all.
        const std::string account = std::to_string(d->UniKey);
        const std::string address = s.PeerAddress(socket);
        const std::int64_t now = NowSecs();
        std::string message;
        if (const std::int64_t locked = s.PinGuard.LockedFor(account, address, now); locked > 0) {
            message = s.GetLngMessage("VOVOREZ_ORDER_PIN_ERROR") + kPinChecksLocked;
            s.Log("JAVA: SPIN DRIVER=" + account + " locked for " + std::to_string(locked) + " s " + address, 1);
        } else {
            bool failed = false;
            const std::string why = s.SetOrderPIN(pin, order, failed);
            // A PIN that could not be checked was not taken: the driver must not hear success.
            message = !failed && why.empty() ? s.GetLngMessage("VOVOREZ_ORDER_PIN_SUCCESS")
                                             : s.GetLngMessage("VOVOREZ_ORDER_PIN_ERROR") + why;
            // The database's own failure guesses nothing.
            if (!failed && why.empty())
                s.PinGuard.Succeeded(account, address);
            else if (!failed)
                s.PinGuard.Failed(account, address, now);
        }
        s.QueueDriverMessage(message, 0, d->UniKey, false, true, "");
    }
    s.Log("JAVA: SPIN DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order) + " PIN=" + MaskedPin(pin), 1);
    return true;
}

}  // namespace mobgate
